// The rescorer's tuning: the adaptive context-biasing weight and the spotter-anchored rescue.
// A plain value; `defaults()` is read from the environment once per process.
#pragma once

#include <cstdint>

namespace rivulet {

struct VocabularyRescorerConfig {
  bool useAdaptiveThresholds = true;
  std::int64_t referenceTokenCount = 3;     // above it the weight grows logarithmically
  std::int64_t shortTermCbwTaperPivot = 1;  // fewer tokens get a tapered weight; below 2: no taper
  float shortTermCbwTaperExponent = 2.0f;
  float spotterRescueMinSimilarity = 0.0f;           // floor for a rescued one-word span
  float spotterRescueMultiWordMinSimilarity = 0.0f;  // floor for a longer span
  bool spotterRescueEnabled = true;

  // The environment-backed defaults of ContextBiasingConstants, read now.
  static VocabularyRescorerConfig fromEnvironment();
  // fromEnvironment() of the first call, kept for the life of the process; thread-safe.
  static const VocabularyRescorerConfig& defaults();

  // The weight added to the CTC score of a term of `tokenCount` tokens: the base without
  // adaptation; base × (max(n,1)/pivot)^exponent below a pivot of at least 2; base × (1 + 0.3
  // log2(n / reference)) above the reference count; else the base.
  float adaptiveCbw(float baseCbw, std::int64_t tokenCount) const;
};

}  // namespace rivulet
