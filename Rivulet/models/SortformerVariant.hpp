// The Sortformer streaming model variants and weight precisions, with the names their files
// are built from.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ModelNames::Sortformer {

enum class ModelPrecision { fp16, palettized };

// A new variant also needs an entry in kAllVariants and a case in both name() and release();
// otherwise it falls through to their v2.1 results.
enum class Variant {
  fastV2,
  fastV2_1,
  balancedV2,
  balancedV2_1,
  highContextV2,
  highContextV2_1,
  efficientV2_1
};

// modelPrecision() searches this list, so a precision left out of it can't be found by its raw
// value.
inline constexpr std::array<ModelPrecision, 2> kAllModelPrecisions = {ModelPrecision::fp16,
                                                                      ModelPrecision::palettized};
// The size is written out: with one initialiser too few, the last element would silently be
// fastV2, the enumerator with value 0.
inline constexpr std::array<Variant, 7> kAllVariants = {
    Variant::fastV2,        Variant::fastV2_1,        Variant::balancedV2,   Variant::balancedV2_1,
    Variant::highContextV2, Variant::highContextV2_1, Variant::efficientV2_1};

// A two-way choice, as in subdirectory(): whatever is not fp16 counts as palettized, so a third
// precision would need both changed.
constexpr std::string_view rawValue(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? "fp16" : "palettized";
}

// Exact match of a raw value, else nullopt.
constexpr std::optional<ModelPrecision> modelPrecision(std::string_view raw) {
  // Compares against rawValue() itself, so the two directions can't drift apart; "FP16" or an
  // empty string finds nothing.
  for (auto precision : kAllModelPrecisions) {
    if (rawValue(precision) == raw) return precision;
  }
  return std::nullopt;
}

// "v3/fp16" or "v3/palettized".
constexpr std::string_view subdirectory(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? platform::contract::sortformer::fp16Folder
                                           : platform::contract::sortformer::palettizedFolder;
}

// The variant's model name ("Sortformer_v2.1").
constexpr std::string_view name(Variant variant) {
  namespace models = platform::contract::sortformer::models;
  // There is no default label, which lets compilers warn about an unhandled variant; the return
  // after the switch covers a value that is no enumerator.
  switch (variant) {
    case Variant::fastV2:
      return models::fastV2;
    case Variant::fastV2_1:
      return models::fastV2_1;
    case Variant::balancedV2:
      return models::balancedV2;
    case Variant::balancedV2_1:
      return models::balancedV2_1;
    case Variant::highContextV2:
      return models::highContextV2;
    case Variant::highContextV2_1:
      return models::highContextV2_1;
    case Variant::efficientV2_1:
      return models::efficientV2_1;
  }
  return models::fastV2_1;
}

// The published release a variant's model is converted from ("v2" or "v2.1").
constexpr std::string_view release(Variant variant) {
  // Variants of one release share a result whatever their geometry: balancedV2 gives the v2
  // version, while efficientV2_1 breaks out to the v2.1 return, as would a value outside the enum.
  switch (variant) {
    case Variant::fastV2:
    case Variant::balancedV2:
    case Variant::highContextV2:
      return platform::contract::sortformer::v2Version;
    case Variant::fastV2_1:
    case Variant::balancedV2_1:
    case Variant::highContextV2_1:
    case Variant::efficientV2_1:
      break;
  }
  return platform::contract::sortformer::v21Version;
}

}  // namespace rivulet::ModelNames::Sortformer
