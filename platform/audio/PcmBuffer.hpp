// A block of PCM audio in one AudioFormat, with a fixed capacity and a valid length.
//
// Samples live in one allocation: an interleaved format has a single block of
// capacity × channels samples; a planar format has one block of `frameCapacity` samples
// per channel. Producers write into the mutable spans (capacity-sized) and then set the
// frame length; consumers read the const spans (length-sized). Movable, not copyable;
// thread-compatible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/AudioFormat.hpp"

namespace platform {

class PcmBuffer {
 public:
  // Throws AudioError(invalidFormat) when `format` is not valid. The samples start as zeros.
  PcmBuffer(const AudioFormat& format, std::size_t frameCapacity);

  // A mono 32-bit float buffer holding a copy of `samples`.
  static PcmBuffer monoFloat(std::span<const float> samples, double sampleRate);

  PcmBuffer(PcmBuffer&&) noexcept = default;
  PcmBuffer& operator=(PcmBuffer&&) noexcept = default;
  PcmBuffer(const PcmBuffer&) = delete;
  PcmBuffer& operator=(const PcmBuffer&) = delete;

  const AudioFormat& format() const { return format_; }
  std::size_t frameCapacity() const { return frameCapacity_; }
  std::size_t frameLength() const { return frameLength_; }
  // Throws std::out_of_range beyond the capacity.
  void setFrameLength(std::size_t frames);

  // The whole block `index` (a channel when planar, 0 when interleaved) for writing:
  // capacity frames (× channels when interleaved). Empty when the sample format differs
  // or the index is out of range.
  std::span<float> mutableFloatSamples(int index = 0);
  std::span<std::int16_t> mutableInt16Samples(int index = 0);

  // The valid part of block `index`: frameLength frames (× channels when interleaved).
  // Empty when the sample format differs or the index is out of range.
  std::span<const float> floatSamples(int index = 0) const;
  std::span<const std::int16_t> int16Samples(int index = 0) const;

  // One sample as a float in [-1, 1] (int16 scaled by 1/32768), any layout.
  // REQUIRES: frame < frameLength, channel < channelCount.
  float sample(std::size_t frame, int channel) const;

 private:
  std::size_t blockSamples() const;
  std::size_t validSamples() const;

  AudioFormat format_;
  std::size_t frameCapacity_ = 0;
  std::size_t frameLength_ = 0;
  std::vector<float> floats_;
  std::vector<std::int16_t> shorts_;
};

}  // namespace platform
