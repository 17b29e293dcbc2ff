/*
 * Turns a variant into its text form and tells the English-only variants from the multilingual
 * ones. The text forms also serve to match folder names and to build tokenizer repository names,
 * so they must keep the published spelling.
 */
#include "Susurra/models/ModelVariant.hpp"

namespace susurra {

std::string description(ModelVariant variant) {
  switch (variant) {
    case ModelVariant::tiny:
      return "tiny";
    case ModelVariant::tinyEn:
      return "tiny.en";
    case ModelVariant::base:
      return "base";
    case ModelVariant::baseEn:
      return "base.en";
    case ModelVariant::small:
      return "small";
    case ModelVariant::smallEn:
      return "small.en";
    case ModelVariant::medium:
      return "medium";
    case ModelVariant::mediumEn:
      return "medium.en";
    case ModelVariant::large:
      return "large";
    case ModelVariant::largev2:
      return "large-v2";
    case ModelVariant::largev3:
      return "large-v3";
  }
  // Reached only by a value outside the enumerators.
  return "base";
}

bool isMultilingual(ModelVariant variant) {
  switch (variant) {
    case ModelVariant::tinyEn:
    case ModelVariant::baseEn:
    case ModelVariant::smallEn:
    case ModelVariant::mediumEn:
      return false;
    // A newly added variant counts as multilingual unless it is listed above.
    default:
      return true;
  }
}

}  // namespace susurra
