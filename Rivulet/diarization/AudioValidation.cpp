/*
 * Applies fixed thresholds in single passes over the caller's span. validateEmbedding stops at the
 * first bad value, while validateAudio runs its checks to the end, taking loudness from
 * calculateRMSEnergy, and derives its verdict from the issues gathered.
 */
#include "Rivulet/diarization/AudioValidation.hpp"

#include <cmath>

namespace rivulet::AudioValidation {

bool validateEmbedding(std::span<const float> embedding) {
  if (embedding.empty()) return false;
  float sum = 0;
  for (float value : embedding) {
    if (!std::isfinite(value)) return false;
    sum += value * value;
  }
  return std::sqrt(sum) > 0.1f;
}

float calculateRMSEnergy(std::span<const float> samples) {
  if (samples.empty()) return 0;
  float sum = 0;
  for (float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

AudioValidationResult validateAudio(std::span<const float> samples) {
  AudioValidationResult result;
  result.durationSeconds = static_cast<float>(samples.size()) / 16000.0f;
  if (result.durationSeconds < 1.0f) result.issues.emplace_back("Audio too short (minimum 1 second)");
  if (samples.empty()) result.issues.emplace_back("No audio data");
  // Empty input has energy 0 and so collects all three issues; 8000 samples of 0.5 last half a
  // second and collect only the first.
  if (calculateRMSEnergy(samples) < 0.01f) result.issues.emplace_back("Audio too quiet or silent");
  result.isValid = result.issues.empty();
  return result;
}

}  // namespace rivulet::AudioValidation
