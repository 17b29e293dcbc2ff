/*
 * Answers questions about a variant by testing for ctc06b alone, so every other value gets the
 * 110M answers. The default folder follows from the repository's folder name.
 */
#include "Rivulet/vocabulary/spotting/CtcModelVariantInfo.hpp"

#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

const std::vector<CtcModelVariant>& allCtcModelVariants() {
  static const std::vector<CtcModelVariant> variants{CtcModelVariant::ctc110m, CtcModelVariant::ctc06b};
  return variants;
}

std::string_view ctcModelVariantRawValue(CtcModelVariant variant) {
  return variant == CtcModelVariant::ctc06b ? "ctc06b" : "ctc110m";
}

// Compares against the names ctcModelVariantRawValue produces, so both directions agree by
// construction. A new variant must also be added to allCtcModelVariants, or its name will not be
// recognised here.
std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view rawValue) {
  for (const CtcModelVariant variant : allCtcModelVariants())
    if (ctcModelVariantRawValue(variant) == rawValue) return variant;
  return std::nullopt;
}

std::string_view ctcModelVariantDisplayName(CtcModelVariant variant) {
  return variant == CtcModelVariant::ctc06b ? "Parakeet CTC 0.6B (pure)" : "Parakeet CTC 110M (hybrid)";
}

Repo ctcModelVariantRepo(CtcModelVariant variant) {
  return Repo(variant == CtcModelVariant::ctc06b ? Repo::parakeetCtc06b : Repo::parakeetCtc110m);
}

std::filesystem::path ctcModelDefaultDirectory(CtcModelVariant variant) {
  return MLModelConfigurationUtils::defaultModelsDirectory(ctcModelVariantRepo(variant).folderName());
}

}  // namespace rivulet
