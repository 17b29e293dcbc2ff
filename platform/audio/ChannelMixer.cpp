/*
 * Turns PCM buffers of either sample format and layout into float samples, averaged to mono or
 * interleaved. Both conversions hand a per-frame visitor to the forEachFrame templates, which
 * settle the sample type and the pointer walk once, before the loop starts. The visitor gets the
 * frame index and a read function that returns one channel's sample, already scaled.
 */
#include "platform/audio/ChannelMixer.hpp"

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

constexpr float kInt16Scale = 1.0f / 32768.0f;

// Calls read(frame, channel) -> float for every sample, frame-major, through a pointer
// walk fitted to the buffer's layout, so the hot loops stay free of per-sample branches.
template <typename Sample, typename Visit>
void forEachFrame(const PcmBuffer& buffer, std::span<const Sample> (PcmBuffer::*samples)(int) const,
                  float scale, Visit visit) {
  const AudioFormat& format = buffer.format();
  const std::size_t frames = buffer.frameLength();
  const int channels = format.channelCount;
  // A mono buffer has a single block whatever its layout flag says, so block 0 serves it too. In
  // interleaved stereo, channel 1 of frame 10 is read at index 21.
  if (format.interleaved || channels == 1) {
    const Sample* data = (buffer.*samples)(0).data();
    for (std::size_t i = 0; i < frames; ++i) {
      visit(i, [&](int c) { return static_cast<float>(data[i * channels + c]) * scale; });
    }
    return;
  }
  std::vector<const Sample*> planes(channels);
  for (int c = 0; c < channels; ++c) planes[c] = (buffer.*samples)(c).data();
  for (std::size_t i = 0; i < frames; ++i) {
    visit(i, [&](int c) { return static_cast<float>(planes[c][i]) * scale; });
  }
}

// Picks the accessor that matches the stored sample type; the other one would return an empty
// span.
template <typename Visit>
void forEachFrame(const PcmBuffer& buffer, Visit visit) {
  if (buffer.format().sampleFormat == SampleFormat::float32) {
    forEachFrame<float>(buffer, &PcmBuffer::floatSamples, 1.0f, visit);
  } else {
    forEachFrame<std::int16_t>(buffer, &PcmBuffer::int16Samples, kInt16Scale, visit);
  }
}

}  // namespace

std::vector<float> mixToMono(const PcmBuffer& buffer) {
  std::vector<float> mono(buffer.frameLength());
  mixToMono(buffer, mono);
  return mono;
}

void mixToMono(const PcmBuffer& buffer, std::span<float> output) {
  const int channels = buffer.format().channelCount;
  // Stereo int16 samples 16384 and 0 read as 0.5 and 0, and give 0.25.
  if (channels == 2) {
    forEachFrame(buffer, [&](std::size_t i, auto read) { output[i] = (read(0) + read(1)) * 0.5f; });
    return;
  }
  const float inverse = 1.0f / static_cast<float>(channels);
  forEachFrame(buffer, [&](std::size_t i, auto read) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += read(c);
    output[i] = sum * inverse;
  });
}

void interleaveToFloat(const PcmBuffer& buffer, std::span<float> output) {
  const AudioFormat& format = buffer.format();
  // The samples already lie in output order here, so the valid part is copied without scaling.
  if (format.sampleFormat == SampleFormat::float32 && (format.interleaved || format.channelCount == 1)) {
    const auto samples = buffer.floatSamples(0);
    std::copy(samples.begin(), samples.end(), output.begin());
    return;
  }
  const int channels = format.channelCount;
  forEachFrame(buffer, [&](std::size_t i, auto read) {
    for (int c = 0; c < channels; ++c) output[i * channels + c] = read(c);
  });
}

}  // namespace platform
