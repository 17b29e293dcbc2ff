/*
 * Builds streaming configurations, derives frame counts and durations from them, and offers a
 * fixed set of presets. The constructor brings three sizes into range, and the presets pass
 * through it by way of preset(). Derived values are computed from the current fields on each call,
 * so they follow a later change to a field, but the constructor's adjustments are not repeated
 * then.
 */
#include "Rivulet/models/SortformerConfig.hpp"

#include <algorithm>

namespace rivulet {

// Members are initialised in the order the class declares them, so chunkLen must stay declared
// before spkcacheUpdatePeriod, which reads the adjusted this->chunkLen and not the parameter. With
// the defaults the cache minimum is 4 × (3 + 1) = 16, so 188 stands, and the period 31 lies
// between 6 and 46. The outer max makes chunkLen win if the two bounds ever cross.
SortformerConfig::SortformerConfig(std::optional<Variant> modelVariant, ModelPrecision precision,
                                   int chunkLen, int chunkLeftContext, int chunkRightContext, int fifoLen,
                                   int spkcacheLen, int spkcacheUpdatePeriod, float silenceThreshold,
                                   int spkcacheSilFramesPerSpk, float predScoreThreshold,
                                   float scoresBoostLatest, float strongBoostRate, float weakBoostRate,
                                   float minPosScoresRate, bool debugMode)
    : precision(precision),
      chunkLen(std::max(chunkLen, 1)),
      chunkLeftContext(chunkLeftContext),
      chunkRightContext(chunkRightContext),
      fifoLen(fifoLen),
      spkcacheLen(std::max(spkcacheLen, numSpeakers * (spkcacheSilFramesPerSpk + 1))),
      spkcacheUpdatePeriod(
          std::max(this->chunkLen, std::min(spkcacheUpdatePeriod, fifoLen + this->chunkLen))),
      spkcacheSilFramesPerSpk(spkcacheSilFramesPerSpk),
      debugMode(debugMode),
      silenceThreshold(silenceThreshold),
      predScoreThreshold(predScoreThreshold),
      scoresBoostLatest(scoresBoostLatest),
      strongBoostRate(strongBoostRate),
      weakBoostRate(weakBoostRate),
      minPosScoresRate(minPosScoresRate),
      modelVariant_(modelVariant) {}

// The casts come before the division because 1280 / 16000 in integers would be 0.
float SortformerConfig::frameDurationSeconds() const {
  return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) /
         static_cast<float>(sampleRate);
}

// The fast presets give (6 + 1 + 7) × 8 = 112, of which coreFrames() counts 48.
int SortformerConfig::chunkMelFrames() const {
  return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
}

int SortformerConfig::coreFrames() const { return chunkLen * subsamplingFactor; }

// Only the sum of chunk and contexts counts, not its split. fastV2 and fastV2_1 match; fastV2 and
// balancedV2 both have 112 mel frames but differ in fifoLen, 40 against 188.
bool SortformerConfig::isCompatible(const SortformerConfig& other) const {
  return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen &&
         spkcacheLen == other.spkcacheLen;
}

namespace {
using Variant = SortformerConfig::Variant;
using Precision = SortformerConfig::ModelPrecision;

// Fixes a left context of 1 and a speaker cache of 188; the thresholds and rates come from the
// constructor's defaults.
SortformerConfig preset(Variant variant, int chunkLen, int right, int fifo, int updatePeriod) {
  return SortformerConfig(variant, Precision::fp16, chunkLen, 1, right, fifo, 188, updatePeriod);
}
}  // namespace

const SortformerConfig& SortformerConfig::defaultPreset() { return fastV2_1(); }

// Built on the first call, which the language makes thread-safe for a local static; the reference
// stays valid afterwards.
const SortformerConfig& SortformerConfig::fastV2() {
  static const SortformerConfig config = preset(Variant::fastV2, 6, 7, 40, 31);
  return config;
}
const SortformerConfig& SortformerConfig::fastV2_1() {
  static const SortformerConfig config = preset(Variant::fastV2_1, 6, 7, 40, 31);
  return config;
}
const SortformerConfig& SortformerConfig::balancedV2() {
  static const SortformerConfig config = preset(Variant::balancedV2, 6, 7, 188, 144);
  return config;
}
const SortformerConfig& SortformerConfig::balancedV2_1() {
  static const SortformerConfig config = preset(Variant::balancedV2_1, 6, 7, 188, 144);
  return config;
}
// The period of 340 equals chunkLen, the lowest value the constructor allows here.
const SortformerConfig& SortformerConfig::highContextV2() {
  static const SortformerConfig config = preset(Variant::highContextV2, 340, 40, 40, 340);
  return config;
}
const SortformerConfig& SortformerConfig::highContextV2_1() {
  static const SortformerConfig config = preset(Variant::highContextV2_1, 340, 40, 40, 340);
  return config;
}
const SortformerConfig& SortformerConfig::efficientV2_1() {
  static const SortformerConfig config = preset(Variant::efficientV2_1, 25, 7, 40, 31);
  return config;
}

}  // namespace rivulet
