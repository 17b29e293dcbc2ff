// Random access to one recording as mono 32-bit float samples at a fixed rate, wherever
// the samples live (in memory or in a mapped file).
#pragma once

#include <cstdint>

namespace rivulet {

class AudioSampleSource {
 public:
  virtual ~AudioSampleSource() = default;

  // Number of samples, never negative.
  virtual std::int64_t sampleCount() const = 0;

  // Copies min(count, sampleCount − offset) samples from `offset` (a negative offset counts
  // as 0, without shortening the count) to the start of `destination`, which has room for
  // `count` samples. Nothing is copied when count ≤ 0, the source is empty or the offset is
  // at or past the end; destination elements beyond the copied ones keep their values.
  // Safe from any thread: sources never change after construction.
  virtual void copySamples(float* destination, std::int64_t offset, std::int64_t count) const = 0;
};

namespace detail {
// The copy rule shared by every source, over `size` samples at `samples`.
void copySampleRange(const float* samples, std::int64_t size, float* destination, std::int64_t offset,
                     std::int64_t count);
}  // namespace detail

}  // namespace rivulet
