// A sample source over an array it owns. Immutable; safe from any thread.
#pragma once

#include <vector>

#include "Rivulet/audio/AudioSampleSource.hpp"

namespace rivulet {

class ArrayAudioSampleSource : public AudioSampleSource {
 public:
  explicit ArrayAudioSampleSource(std::vector<float> samples) : samples_(std::move(samples)) {}

  std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
  void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override {
    detail::copySampleRange(samples_.data(), sampleCount(), destination, offset, count);
  }
  const std::vector<float>& samples() const { return samples_; }

 private:
  std::vector<float> samples_;
};

}  // namespace rivulet
