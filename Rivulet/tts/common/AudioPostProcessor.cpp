/*
 * Filters a buffer in place with recursive filters whose state lives in local variables. Each call
 * therefore starts afresh, and a signal passed in chunks would restart the filters at every
 * boundary. The chained form runs rumble removal first, then the optional de-esser and smoother on
 * its result.
 */
#include "Rivulet/tts/common/AudioPostProcessor.hpp"

#include <cmath>

namespace rivulet::AudioPostProcessor {
namespace {
constexpr float kTwoPi = 6.283185f;
}  // namespace

void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount, bool smoothing) {
  removeRumble(samples, sampleRate, 80.0f);
  if (deEssAmount < 0.0f) deEss(samples, sampleRate, 6000.0f, deEssAmount);
  if (smoothing) smoothHighFrequencies(samples, sampleRate, 10000.0f);
}

void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz) {
  if (samples.size() < 2) return;
  const float rc = 1.0f / (kTwoPi * cutoffHz);
  const float dt = 1.0f / sampleRate;
  // For 80 Hz at 24 kHz alpha is about 0.979. A constant input adds no difference, so the output
  // decays by that factor at each sample.
  const float alpha = rc / (rc + dt);
  float previousInput = samples[0];
  float previousOutput = 0.0f;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const float input = samples[i];
    const float output = alpha * (previousOutput + input - previousInput);
    samples[i] = output;
    previousInput = input;
    previousOutput = output;
  }
}

void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz) {
  if (samples.size() < 2) return;
  const float dt = 1.0f / sampleRate;
  const float rc = 1.0f / (kTwoPi * cutoffHz);
  const float alpha = dt / (dt + rc);
  // Starting from the first sample instead of 0 avoids a ramp at the beginning; a constant signal
  // passes unchanged. For 10 kHz at 24 kHz alpha is about 0.72.
  float state = samples[0];
  for (std::size_t i = 1; i < samples.size(); ++i) {
    state = (1.0f - alpha) * state + alpha * samples[i];
    samples[i] = state;
  }
}

void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb) {
  if (samples.size() < 3) return;
  // The shelf's full gain is a squared: -6 dB gives a of about 0.708 and a gain of about 0.5 at
  // the top of the band, while the gain at 0 Hz stays 1. The corner must lie below half the sample
  // rate, where sin(omega) is positive.
  const float a = std::pow(10.0f, reductionDb / 40.0f);
  const float omega = kTwoPi * cutoffHz / sampleRate;
  const float c = std::cos(omega);
  const float alpha = std::sin(omega) / 1.414f;
  const float r = 2.0f * std::sqrt(a) * alpha;
  float b0 = a * ((a + 1.0f) + (a - 1.0f) * c + r);
  float b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c);
  float b2 = a * ((a + 1.0f) + (a - 1.0f) * c - r);
  const float a0 = (a + 1.0f) - (a - 1.0f) * c + r;
  float a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c);
  float a2 = (a + 1.0f) - (a - 1.0f) * c - r;
  // Dividing by a0 lets the loop below do without it.
  b0 /= a0;
  b1 /= a0;
  b2 /= a0;
  a1 /= a0;
  a2 /= a0;
  float z1 = 0.0f;
  float z2 = 0.0f;
  for (float& sample : samples) {
    const float x = sample;
    const float y = b0 * x + z1;
    // z1 takes the old z2, so it has to be updated first.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    sample = y;
  }
}

}  // namespace rivulet::AudioPostProcessor
