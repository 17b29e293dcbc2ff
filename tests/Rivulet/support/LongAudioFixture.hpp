// What the long-audio tests share: recordings of known speech in the audio-coded Parakeet
// model set, the loaded v3 and v2 sets (written once per test binary), and sample sources
// that record or fail their reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet::testing {

// Word pieces (some words in several pieces, "▁The" a case variant of "▁the") and ".".
const testing_support::parakeet::AudioCodedModelSet& longAudioSet();

// The loaded set of `version` (v3 or v2 layout), written on first use.
const AsrModels& longAudioModels(AsrModelVersion version);

struct Recording {
  std::vector<float> samples;
  std::vector<std::int64_t> tokens;
  std::vector<std::int64_t> frames;
  std::vector<std::int64_t> durations;
  std::string text;
};

// Sentences of 3 to 7 words (a silent frame between words, "." and a pause of 3 to 6 frames
// after each) until at least `seconds` of audio, then 4 frames of faint room tone that
// decodes as blank, so the speech ends there rather than in digital silence, and 7 frames
// of silence.
Recording speech(double seconds, std::uint32_t seed = 1);

// The tokens a recording must decode to, as chunk tokens.
std::vector<FrameToken> expectedTokens(const Recording& recording);

// The ids of a token list, in order.
std::vector<std::int64_t> idsOf(const std::vector<FrameToken>& tokens);

// An in-memory source that records every read (offset, count).
class RecordingSource : public AudioSampleSource {
 public:
  explicit RecordingSource(std::vector<float> samples) : samples_(std::move(samples)) {}
  std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
  void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;
  // Reads longer than `minimumCount` samples, in order.
  std::vector<std::pair<std::int64_t, std::int64_t>> reads(std::int64_t minimumCount = 0) const;

 private:
  std::vector<float> samples_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::int64_t, std::int64_t>> reads_;
};

// A source whose reads that reach `failFrom` or beyond throw std::runtime_error("disk gone").
class FailingSource : public AudioSampleSource {
 public:
  FailingSource(std::vector<float> samples, std::int64_t failFrom)
      : samples_(std::move(samples)), failFrom_(failFrom) {}
  std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
  void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

 private:
  std::vector<float> samples_;
  std::int64_t failFrom_;
};

}  // namespace rivulet::testing
