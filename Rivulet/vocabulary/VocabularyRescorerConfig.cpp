/*
 * Fills the rescorer's tuning from the shared constants and scales the context-biasing weight by a
 * term's token count.
 */
#include "Rivulet/vocabulary/VocabularyRescorerConfig.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"

namespace rivulet {

VocabularyRescorerConfig VocabularyRescorerConfig::fromEnvironment() {
  namespace constants = ContextBiasingConstants;
  // The values are matched to the fields by position. Reordering the struct's fields without this
  // list could swap neighbours of the same type and still compile.
  return {
      constants::defaultUseAdaptiveThresholds,        constants::defaultReferenceTokenCount,
      constants::defaultShortTermCbwTaperPivot(),     constants::defaultShortTermCbwTaperExponent(),
      constants::defaultSpotterRescueMinSimilarity(), constants::defaultSpotterRescueMultiWordMinSimilarity(),
      constants::defaultSpotterRescueEnabled()};
}

const VocabularyRescorerConfig& VocabularyRescorerConfig::defaults() {
  static const VocabularyRescorerConfig config = fromEnvironment();
  return config;
}

float VocabularyRescorerConfig::adaptiveCbw(float baseCbw, std::int64_t tokenCount) const {
  if (!useAdaptiveThresholds) return baseCbw;
  // The taper is tested first, so it wins when the pivot lies above the reference count. With
  // pivot 4 and exponent 2, a term of 2 tokens gets (2/4)^2, a quarter of the base.
  if (shortTermCbwTaperPivot >= 2 && tokenCount < shortTermCbwTaperPivot) {
    const float ratio = static_cast<float>(std::max<std::int64_t>(tokenCount, 1)) /
                        static_cast<float>(shortTermCbwTaperPivot);
    return baseCbw * std::pow(ratio, shortTermCbwTaperExponent);
  }
  if (tokenCount > referenceTokenCount) {
    // With a reference of 3, 6 tokens give a factor of 1.3 and 12 tokens 1.6.
    const float ratio = static_cast<float>(tokenCount) / static_cast<float>(referenceTokenCount);
    return baseCbw * (1.0f + 0.3f * std::log2(ratio));
  }
  return baseCbw;
}

}  // namespace rivulet
