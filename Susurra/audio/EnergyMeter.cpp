/*
 * Computes levels from raw samples and tests for voice over a history of relative levels.
 * calculateRelativeEnergy places a root-mean-square level on a 0 to 1 scale in dB; isVoiceDetected
 * compares such values with a threshold and reads its energies as oldest first.
 */
#include "Susurra/audio/EnergyMeter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace susurra {

namespace {

float rootMeanSquare(std::span<const float> samples) {
  if (samples.empty()) return 0;
  float sum = 0;
  for (float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

}  // namespace

EnergyLevels EnergyMeter::calculateEnergy(std::span<const float> samples) {
  if (samples.empty()) return {};
  float largest = 0;
  float smallest = std::numeric_limits<float>::infinity();
  for (float sample : samples) {
    const float magnitude = std::fabs(sample);
    largest = std::max(largest, magnitude);
    smallest = std::min(smallest, magnitude);
  }
  return {rootMeanSquare(samples), largest, smallest};
}

float EnergyMeter::calculateAverageEnergy(std::span<const float> samples) { return rootMeanSquare(samples); }

float EnergyMeter::calculateRelativeEnergy(std::span<const float> samples, std::optional<float> reference) {
  const float signalDb = 20.0f * std::log10(rootMeanSquare(samples));
  const float referenceDb = reference ? 20.0f * std::log10(std::max(*reference, 1e-8f)) : -60.0f;
  // A level of 0.1 is -20 dB; without a reference that gives (-20 + 60) / 60, about 0.67.
  float relative = (signalDb - referenceDb) / (0.0f - referenceDb);
  if (relative > 1) relative = 1;
  if (!(relative >= 0)) relative = 0;  // also catches not-a-number
  return relative;
}

bool EnergyMeter::isVoiceDetected(std::span<const float> energies, float nextBufferInSeconds,
                                  float silenceThreshold) {
  const float buffers = std::trunc(nextBufferInSeconds / 0.1f);
  std::size_t wanted = 0;
  // Compared as floats before the cast, because converting a float that size_t cannot hold is
  // undefined, and last needs a count within the span.
  if (buffers >= static_cast<float>(energies.size())) {
    wanted = energies.size();
  } else if (buffers > 0) {
    wanted = static_cast<std::size_t>(buffers);
  }
  const auto recent = energies.last(wanted);
  // Of a span longer than 20 entries, the newest 10 are not tested.
  const std::size_t older = recent.size() >= 10 ? recent.size() - 10 : 0;
  // Of 30 recent entries the oldest 20 are tested, of 15 the oldest 10, and of 8 all.
  const std::size_t tested = std::min(recent.size(), std::max<std::size_t>(older, 10));
  return std::any_of(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(tested),
                     [&](float energy) { return energy > silenceThreshold; });
}

}  // namespace susurra
