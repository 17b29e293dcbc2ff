/*
 * Maps quantizations to their text names and back, and builds on those names to form an
 * estimator's download variant.
 */
#include "Rivulet/tts/supertonic/Supertonic3VectorEstimator.hpp"

namespace rivulet {

std::string_view rawValue(Supertonic3Quantization quantization) {
  switch (quantization) {
    case Supertonic3Quantization::int8:
      return "int8";
    case Supertonic3Quantization::int6:
      return "int6";
    case Supertonic3Quantization::int4:
      return "int4";
  }
  // Reached only by a value outside the enumerators; it keeps the function from ending without a
  // return.
  return "int4";
}

std::optional<Supertonic3Quantization> supertonic3Quantization(std::string_view raw) {
  // Searches through rawValue, so both directions share one spelling.
  for (Supertonic3Quantization q : allSupertonic3Quantizations)
    if (rawValue(q) == raw) return q;
  return std::nullopt;
}

std::optional<std::string> Supertonic3VectorEstimator::downloadVariant() const {
  switch (kind) {
    case Kind::dynamic:
      return "dyn-" + std::string(rawValue(quantization));
    case Kind::aneBucketed:
      return "ane-" + std::string(rawValue(quantization));
    case Kind::fp16Dynamic:
      break;
  }
  return std::nullopt;
}

}  // namespace rivulet
