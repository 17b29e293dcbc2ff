/*
 * Allocates zeroed storage for a block of audio and hands out spans into it. Only the vector
 * matching the sample format is filled, and the accessors use that to tell the formats apart.
 * Blocks are placed by capacity while the const spans are cut to the frame length, so changing the
 * length never moves a sample.
 */
#include "platform/audio/PcmBuffer.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/audio/AudioError.hpp"

namespace platform {

PcmBuffer::PcmBuffer(const AudioFormat& format, std::size_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
  if (!format.isValid()) {
    throw AudioError(AudioError::Kind::invalidFormat, "Invalid audio format: " + format.description());
  }
  // The total is the same for both layouts: 480 stereo frames take 960 samples. The validity check
  // has to come first because the channel count is used here.
  const std::size_t total = frameCapacity * static_cast<std::size_t>(format.channelCount);
  if (format.sampleFormat == SampleFormat::float32) {
    floats_.assign(total, 0.0f);
  } else {
    shorts_.assign(total, 0);
  }
}

PcmBuffer PcmBuffer::monoFloat(std::span<const float> samples, double sampleRate) {
  PcmBuffer buffer(AudioFormat::monoFloat(sampleRate), samples.size());
  std::copy(samples.begin(), samples.end(), buffer.floats_.begin());
  buffer.frameLength_ = samples.size();
  return buffer;
}

// Moves only the length mark; samples beyond it stay stored and show again if the length grows.
void PcmBuffer::setFrameLength(std::size_t frames) {
  if (frames > frameCapacity_) throw std::out_of_range("PcmBuffer frame length beyond capacity");
  frameLength_ = frames;
}

// Also the distance between block starts: with capacity 480, the second planar channel begins at
// sample 480 even when only 100 frames are valid.
std::size_t PcmBuffer::blockSamples() const {
  return format_.interleaved ? frameCapacity_ * static_cast<std::size_t>(format_.channelCount)
                             : frameCapacity_;
}

std::size_t PcmBuffer::validSamples() const {
  return format_.interleaved ? frameLength_ * static_cast<std::size_t>(format_.channelCount) : frameLength_;
}

std::span<float> PcmBuffer::mutableFloatSamples(int index) {
  // An empty vector means the other sample format or a capacity of zero.
  if (floats_.empty() || index < 0 || index >= format_.bufferCount()) return {};
  return {floats_.data() + static_cast<std::size_t>(index) * blockSamples(), blockSamples()};
}

std::span<std::int16_t> PcmBuffer::mutableInt16Samples(int index) {
  if (shorts_.empty() || index < 0 || index >= format_.bufferCount()) return {};
  return {shorts_.data() + static_cast<std::size_t>(index) * blockSamples(), blockSamples()};
}

std::span<const float> PcmBuffer::floatSamples(int index) const {
  if (floats_.empty() || index < 0 || index >= format_.bufferCount()) return {};
  return {floats_.data() + static_cast<std::size_t>(index) * blockSamples(), validSamples()};
}

std::span<const std::int16_t> PcmBuffer::int16Samples(int index) const {
  if (shorts_.empty() || index < 0 || index >= format_.bufferCount()) return {};
  return {shorts_.data() + static_cast<std::size_t>(index) * blockSamples(), validSamples()};
}

float PcmBuffer::sample(std::size_t frame, int channel) const {
  // With stereo and capacity 480, channel 1 of frame 10 is at index 21 when interleaved and 490
  // when planar.
  const std::size_t at = format_.interleaved
                             ? frame * static_cast<std::size_t>(format_.channelCount) + channel
                             : static_cast<std::size_t>(channel) * frameCapacity_ + frame;
  if (format_.sampleFormat == SampleFormat::float32) return floats_[at];
  return static_cast<float>(shorts_[at]) * (1.0f / 32768.0f);
}

}  // namespace platform
