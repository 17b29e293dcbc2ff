// The Sortformer streaming model variants and weight precisions, with the names their files
// are built from.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace rivulet::ModelNames::Sortformer {

enum class ModelPrecision { fp16, palettized };

enum class Variant {
  fastV2,
  fastV2_1,
  balancedV2,
  balancedV2_1,
  highContextV2,
  highContextV2_1,
  efficientV2_1
};

inline constexpr std::array<ModelPrecision, 2> kAllModelPrecisions = {ModelPrecision::fp16,
                                                                      ModelPrecision::palettized};
inline constexpr std::array<Variant, 7> kAllVariants = {
    Variant::fastV2,        Variant::fastV2_1,        Variant::balancedV2,   Variant::balancedV2_1,
    Variant::highContextV2, Variant::highContextV2_1, Variant::efficientV2_1};

constexpr std::string_view rawValue(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? "fp16" : "palettized";
}

// Exact match of a raw value, else nullopt.
constexpr std::optional<ModelPrecision> modelPrecision(std::string_view raw) {
  for (auto precision : kAllModelPrecisions) {
    if (rawValue(precision) == raw) return precision;
  }
  return std::nullopt;
}

// "v3/fp16" or "v3/palettized".
constexpr std::string_view subdirectory(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? "v3/fp16" : "v3/palettized";
}

// The variant's model name ("Sortformer_v2.1").
constexpr std::string_view name(Variant variant) {
  switch (variant) {
    case Variant::fastV2:
      return "Sortformer_v2";
    case Variant::fastV2_1:
      return "Sortformer_v2.1";
    case Variant::balancedV2:
      return "SortformerNvidiaLow_v2";
    case Variant::balancedV2_1:
      return "SortformerNvidiaLow_v2.1";
    case Variant::highContextV2:
      return "SortformerNvidiaHigh_v2";
    case Variant::highContextV2_1:
      return "SortformerNvidiaHigh_v2.1";
    case Variant::efficientV2_1:
      return "SortformerEfficient_v2.1";
  }
  return "Sortformer_v2.1";
}

}  // namespace rivulet::ModelNames::Sortformer
