// Stand-ins for the mel and encoder stages (fixed outputs, optional failure) and a segment
// seeker that records every window and can replace the seek proposal, for transcription
// task tests. The stages may serve runs at once; the seeker records one run at a time.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"

namespace susurra::test {

class FakeFeatureExtractor : public FeatureExtracting {
 public:
  explicit FakeFeatureExtractor(std::optional<std::int64_t> window = std::nullopt) : window_(window) {}
  std::optional<std::int64_t> melCount() const override { return 1; }
  std::optional<std::int64_t> windowSamples() const override { return window_; }
  std::optional<platform::MultiArray> logMelSpectrogram(const platform::MultiArray& audio,
                                                        std::stop_token) override {
    {
      std::lock_guard lock(mutex_);
      paddedLengths.push_back(audio.count());
    }
    if (failing) return std::nullopt;
    return platform::MultiArray({1}, platform::MultiArrayDataType::float32);
  }
  std::vector<std::int64_t> paddedLengths;
  bool failing = false;

 private:
  std::optional<std::int64_t> window_;
  std::mutex mutex_;
};

class FakeAudioEncoder : public AudioEncoding {
 public:
  explicit FakeAudioEncoder(platform::MultiArray output) : output_(std::move(output)) {}
  std::optional<std::int64_t> embedSize() const override { return output_.shape()[1]; }
  std::optional<platform::MultiArray> encodeFeatures(const platform::MultiArray&, std::stop_token) override {
    return output_;
  }

 private:
  platform::MultiArray output_;
};

class RecordingSegmentSeeker : public SegmentSeeker {
 public:
  // Given (seek, segmentSize), the proposal to use instead of the seeker's own; nothing keeps it.
  std::function<std::optional<std::int64_t>(std::int64_t, std::int64_t)> proposal;
  // Given the window's index, whether to report it as silent (no segments).
  std::function<bool(std::size_t)> silent;
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;

  SeekPointAndSegments findSeekPointAndSegments(const DecodingResult& result, const DecodingOptions& options,
                                                std::int64_t count, std::int64_t seek, std::int64_t size,
                                                std::int64_t rate, std::int64_t timeToken,
                                                std::int64_t special,
                                                const WhisperTokenizer& tokenizer) override {
    windows.emplace_back(seek, size);
    auto found = SegmentSeeker::findSeekPointAndSegments(result, options, count, seek, size, rate, timeToken,
                                                         special, tokenizer);
    if (proposal) {
      if (const auto replaced = proposal(seek, size)) found.first = *replaced;
    }
    if (silent && silent(windows.size() - 1)) found.second.reset();
    return found;
  }
};

}  // namespace susurra::test
