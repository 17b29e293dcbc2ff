// Which vector-estimator model a Supertonic-3 set runs: one quantized model for any latent
// length (dynamic), fixed-length quantized buckets (aneBucketed), or the base model
// (fp16Dynamic). Plain values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet {

enum class Supertonic3Quantization { int8, int6, int4 };

inline constexpr std::array<Supertonic3Quantization, 3> allSupertonic3Quantizations = {
    Supertonic3Quantization::int8, Supertonic3Quantization::int6, Supertonic3Quantization::int4};

// "int8", "int6", "int4".
std::string_view rawValue(Supertonic3Quantization quantization);
// Exact and case-sensitive.
std::optional<Supertonic3Quantization> supertonic3Quantization(std::string_view rawValue);

struct Supertonic3VectorEstimator {
  enum class Kind { dynamic, aneBucketed, fp16Dynamic };

  Kind kind = Kind::aneBucketed;
  // Meaningful for dynamic and aneBucketed only.
  Supertonic3Quantization quantization = Supertonic3Quantization::int4;

  static Supertonic3VectorEstimator dynamic(Supertonic3Quantization q) { return {Kind::dynamic, q}; }
  static Supertonic3VectorEstimator aneBucketed(Supertonic3Quantization q) { return {Kind::aneBucketed, q}; }
  static Supertonic3VectorEstimator fp16Dynamic() {
    return {Kind::fp16Dynamic, Supertonic3Quantization::int4};
  }
  // aneBucketed(int4).
  static Supertonic3VectorEstimator defaultOption() { return aneBucketed(Supertonic3Quantization::int4); }

  // "dyn-<q>", "ane-<q>", or nothing for fp16Dynamic.
  std::optional<std::string> downloadVariant() const;

  // The payload counts only where the case has one.
  bool operator==(const Supertonic3VectorEstimator& other) const {
    return kind == other.kind && (kind == Kind::fp16Dynamic || quantization == other.quantization);
  }
};

}  // namespace rivulet
