// Frame-based voice-activity detection: the detector interface with its range and silence
// helpers, and the energy-threshold detector. Immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace susurra {

class VoiceActivityDetector {
 public:
  VoiceActivityDetector(std::int64_t sampleRate, std::int64_t frameLengthSamples,
                        std::int64_t frameOverlapSamples)
      : sampleRate(sampleRate),
        frameLengthSamples(frameLengthSamples),
        frameOverlapSamples(frameOverlapSamples) {}
  virtual ~VoiceActivityDetector() = default;

  // One verdict per frame: true where the frame holds voice.
  virtual std::vector<bool> voiceActivity(std::span<const float> samples) const = 0;

  // Sample ranges [start, end) of consecutive voiced frames.
  std::vector<std::pair<std::int64_t, std::int64_t>> calculateActiveChunks(
      std::span<const float> samples) const;
  std::int64_t voiceActivityIndexToAudioSampleIndex(std::int64_t index) const {
    return index * frameLengthSamples;
  }
  float voiceActivityIndexToSeconds(std::int64_t index) const {
    return static_cast<float>(index * frameLengthSamples) / static_cast<float>(sampleRate);
  }
  // The earliest longest run of silent frames as [start, end) frame indices.
  static std::optional<std::pair<std::int64_t, std::int64_t>> findLongestSilence(
      const std::vector<bool>& verdicts);

  const std::int64_t sampleRate;
  const std::int64_t frameLengthSamples;
  const std::int64_t frameOverlapSamples;
};

class EnergyVAD : public VoiceActivityDetector {
 public:
  explicit EnergyVAD(std::int64_t sampleRate = 16000, std::int64_t frameLengthSamples = 1600,
                     std::int64_t frameOverlapSamples = 0, float energyThreshold = 0.02f)
      : VoiceActivityDetector(sampleRate, frameLengthSamples, frameOverlapSamples),
        energyThreshold(energyThreshold) {}

  // A frame is voice when the root mean square of its samples (overlap included) exceeds
  // the threshold.
  std::vector<bool> voiceActivity(std::span<const float> samples) const override;

  const float energyThreshold;
};

// Steps of the energy test for `chunkCount` frames.
std::vector<bool> calculateVoiceActivityInChunks(std::span<const float> samples, std::int64_t chunkCount,
                                                 std::int64_t frameLengthSamples,
                                                 std::int64_t frameOverlapSamples, float energyThreshold);

}  // namespace susurra
