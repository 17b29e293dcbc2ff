// The tuning values of custom-vocabulary boosting: special CTC token ids, a vocabulary's
// default thresholds, the rescorer's similarity rules, the context-biasing weight (the bonus a
// term's CTC score gets before it is compared with the transcript's own words), the
// vocabulary-size tiers, and five values the environment may override. Immutable apart from
// the environment readers, which consult the process environment at each call; thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace rivulet::ContextBiasingConstants {

inline constexpr std::int64_t wildcardTokenId = -1;
inline constexpr std::int64_t defaultBlankId = 1024;
inline constexpr float defaultMinSpotterScore = -15.0f;
inline constexpr float defaultMinVocabCtcScore = -12.0f;
inline constexpr float ctcTemperature = 1.0f;
inline constexpr float blankBias = 0.0f;
inline constexpr float minSimilarityFloor = 0.5f;
inline constexpr float defaultMinSimilarity = 0.52f;
inline constexpr float defaultMinCombinedConfidence = 0.54f;
inline constexpr float lengthRatioThreshold = 0.75f;
inline constexpr float shortWordSimilarity = 0.8f;
inline constexpr std::int64_t shortWordMaxLength = 4;
inline constexpr float stopwordSpanSimilarity = 0.85f;
inline constexpr float defaultCbw = 3.0f;
inline constexpr float defaultAlpha = 0.5f;
inline constexpr double defaultMarginSeconds = 0.1;
inline constexpr std::int64_t largeVocabThreshold = 10;
inline constexpr std::int64_t extraLargeVocabThreshold = 100;
inline constexpr std::int64_t baselineTokenCountForThreshold = 3;
inline constexpr float thresholdRelaxationPerToken = 1.0f;
inline constexpr std::int64_t defaultReferenceTokenCount = 3;
inline constexpr bool defaultUseAdaptiveThresholds = true;
inline constexpr bool useBkTree = false;
inline constexpr std::int64_t bkTreeMaxDistance = 3;
// A vocabulary's minimum term length when its file gives none.
inline constexpr std::int64_t defaultMinTermLength = 3;

// The rescoring settings chosen by vocabulary size.
struct VocabSizeConfig {
  float minSimilarity = 0;
  float cbw = 0;
};

// Up to 10 terms: 0.50; up to 100: 0.55; more: 0.60; the weight is 4.5 in every tier.
VocabSizeConfig rescorerConfig(std::int64_t vocabSize);

// Read from the environment at each call; an unset or unparsable variable gives the default.
std::int64_t defaultShortTermCbwTaperPivot();        // RIVL_CBW_TAPER_PIVOT, 1
float defaultShortTermCbwTaperExponent();            // RIVL_CBW_TAPER_EXP, 2.0
float defaultSpotterRescueMinSimilarity();           // RIVL_SPOTTER_MIN_SIM, 0.0
float defaultSpotterRescueMultiWordMinSimilarity();  // RIVL_SPOTTER_MIN_SIM_MULTI, 0.0
bool defaultSpotterRescueEnabled();                  // RIVL_SPOTTER_RESCUE, true

// The environment readers. Absent when the variable is unset or its value does not parse:
// an integer is an optional sign and ASCII digits within 64 bits; a float is what the C
// locale's strtof reads, consuming the whole value, with no leading blank; a boolean is
// 1/true/yes/on or 0/false/no/off in any letter case.
std::optional<std::int64_t> envInt(const char* name);
std::optional<float> envFloat(const char* name);
std::optional<bool> envBool(const char* name);

}  // namespace rivulet::ContextBiasingConstants
