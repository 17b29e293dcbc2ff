/*
 * Checks segmentation settings and turns them into the thresholds and sample counts the detectors
 * work with. validate() has to come before samples(), since its limits keep the conversion to
 * integers within range.
 */
#include "Rivulet/vad/VadSegmentationConfig.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/vad/VadSegmentationConfigError.hpp"

namespace rivulet {
namespace {

constexpr double kSampleRate = 16000.0;
constexpr std::int64_t kChunkSamples = 4096;
// Far beyond any recording, and small enough that sums of a few counts cannot overflow.
constexpr double kLongestDuration = static_cast<double>(std::int64_t{1} << 52) / kSampleRate;

void requireDuration(const char* name, double seconds) {
  // NaN is tested first because it compares false with everything and would pass the checks for
  // negative and overlong values.
  if (std::isnan(seconds)) throw VadSegmentationConfigError::invalidSetting(name, "is not a number");
  if (seconds < 0) throw VadSegmentationConfigError::invalidSetting(name, "is negative");
  if (!std::isfinite(seconds) || seconds > kLongestDuration)
    throw VadSegmentationConfigError::invalidSetting(name, "is too long to count in samples");
}

void requireProbability(const char* name, float value) {
  if (std::isnan(value)) throw VadSegmentationConfigError::invalidSetting(name, "is not a number");
  if (value < 0.0f || value > 1.0f)
    throw VadSegmentationConfigError::invalidSetting(name, "is outside 0...1");
}

// Cuts toward zero, so 0.0001 s (1.6 samples) becomes 1.
std::int64_t toSamples(double seconds) { return static_cast<std::int64_t>(seconds * kSampleRate); }

}  // namespace

void VadSegmentationConfig::validate() const {
  requireDuration("minSpeechDuration", minSpeechDuration);
  requireDuration("minSilenceDuration", minSilenceDuration);
  requireDuration("speechPadding", speechPadding);
  requireDuration("minSilenceAtMaxSpeech", minSilenceAtMaxSpeech);
  if (std::isnan(maxSpeechDuration))
    throw VadSegmentationConfigError::invalidSetting("maxSpeechDuration", "is not a number");
  if (maxSpeechDuration <= 0)
    throw VadSegmentationConfigError::invalidSetting("maxSpeechDuration", "is not above 0");
  // Infinity is accepted for this setting alone and skips the duration check, which would refuse
  // it.
  if (std::isfinite(maxSpeechDuration)) requireDuration("maxSpeechDuration", maxSpeechDuration);
  requireProbability("silenceThresholdForSplit", silenceThresholdForSplit);
  if (negativeThreshold) requireProbability("negativeThreshold", *negativeThreshold);
  if (std::isnan(negativeThresholdOffset))
    throw VadSegmentationConfigError::invalidSetting("negativeThresholdOffset", "is not a number");
  if (negativeThresholdOffset < 0.0f || !std::isfinite(negativeThresholdOffset))
    throw VadSegmentationConfigError::invalidSetting("negativeThresholdOffset", "is negative or infinite");
}

// A configured negative threshold replaces the base: 0.3 with an offset of 0.15 gives 0.45, capped
// at 1.
float VadSegmentationConfig::positiveThreshold(float baseThreshold) const {
  if (negativeThreshold) return std::min(*negativeThreshold + negativeThresholdOffset, 1.0f);
  return baseThreshold;
}

float VadSegmentationConfig::effectiveNegativeThreshold(float baseThreshold) const {
  if (negativeThreshold) return *negativeThreshold;
  // A base of 0.85 and an offset of 0.15 give 0.70. The floor of 0.01 keeps a large offset from
  // producing a threshold that no probability could fall below.
  return std::max(baseThreshold - negativeThresholdOffset, 0.01f);
}

VadSegmentationConfig::Samples VadSegmentationConfig::samples() const {
  Samples counts;
  counts.minSpeech = toSamples(minSpeechDuration);
  counts.padding = toSamples(speechPadding);
  counts.minSilence = toSamples(minSilenceDuration);
  counts.minSilenceAtMaxSpeech = toSamples(minSilenceAtMaxSpeech);
  // The limit leaves room for one chunk and the padding on both sides: 14 s with 1600 padding
  // gives 224000 - 4096 - 3200 = 216704. A limit shorter than that allowance becomes 0, and an
  // infinite one leaves the field's default.
  if (std::isfinite(maxSpeechDuration))
    counts.maxSpeech =
        std::max<std::int64_t>(toSamples(maxSpeechDuration) - kChunkSamples - 2 * counts.padding, 0);
  return counts;
}

}  // namespace rivulet
