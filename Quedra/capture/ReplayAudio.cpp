/*
 * Turns an audio file, or a length of silence, into buffers ready to replay. A file goes through
 * three steps: it is decoded whole into memory, converted in one pass to the capture writer's
 * format, then cut into short buffers. Length is checked both while decoding and before
 * converting, and a breach ends in the same error as an unconvertible format.
 */
#include "Quedra/capture/ReplayAudio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/capture/ConvertToEnd.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/PcmConverter.hpp"

namespace quedra::LivePreviewBench {
namespace {

using platform::PcmBuffer;
using platform::PcmConverter;

// A double, so lengths are compared before they are cast to an integer; casting an out-of-range
// double is undefined.
constexpr double kMaximumFrames = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kReadFrames = 65536;
constexpr std::size_t kSpareFrames = 1024;

[[noreturn]] void unsupported() { throw CaptureError(CaptureError::Code::unsupportedFormat); }

// Every frame of the file, read until the decoder has no more (a damaged file may hold
// fewer frames than its header says).
PcmBuffer readAll(platform::AudioFileReader& reader) {
  const auto& format = reader.processingFormat();
  const auto channels = static_cast<std::size_t>(format.channelCount);
  std::vector<float> samples;
  PcmBuffer chunk(format, kReadFrames);
  while (reader.read(chunk, kReadFrames) > 0) {
    const auto read = chunk.floatSamples();
    samples.insert(samples.end(), read.begin(), read.end());
    // Checked after each chunk, so an overlong file stops here instead of being decoded to its
    // end.
    if (static_cast<double>(samples.size() / channels) > kMaximumFrames) unsupported();
  }
  PcmBuffer all(format, samples.size() / channels);
  std::copy(samples.begin(), samples.end(), all.mutableFloatSamples().begin());
  all.setFrameLength(samples.size() / channels);
  return all;
}

PcmBuffer convertAll(const PcmBuffer& input) {
  std::unique_ptr<PcmConverter> converter;
  try {
    converter = std::make_unique<PcmConverter>(input.format(), CaptureWriter::format());
  } catch (const platform::AudioError&) {
    unsupported();
  }
  // Expected output length: 80000 frames at 8 kHz become 160000 at 16 kHz, and the spare 1024
  // leave room for what the resampler releases at the end.
  const double frames = std::trunc(CaptureWriter::format().sampleRate / input.format().sampleRate *
                                   static_cast<double>(input.frameLength()));
  if (frames + kSpareFrames > kMaximumFrames) unsupported();
  // The whole input in one pass, then the end of the stream so that the resampler gives
  // up everything it holds.
  auto converted = convertToEnd(*converter, &input, static_cast<std::size_t>(frames) + kSpareFrames);
  return converted ? std::move(*converted) : PcmBuffer(CaptureWriter::format(), 0);
}

}  // namespace

std::vector<PcmBuffer> loadBuffers(const std::filesystem::path& path) {
  platform::AudioFileReader reader(path);
  const PcmBuffer converted = convertAll(readAll(reader));
  const auto samples = converted.floatSamples();
  std::vector<PcmBuffer> buffers;
  // The format is mono, so samples count as frames: 4000 of them give buffers of 1600, 1600 and
  // 800.
  for (std::size_t offset = 0; offset < samples.size(); offset += kReplayBufferFrames) {
    const std::size_t frames = std::min(kReplayBufferFrames, samples.size() - offset);
    buffers.push_back(
        PcmBuffer::monoFloat(samples.subspan(offset, frames), CaptureWriter::format().sampleRate));
  }
  return buffers;
}

std::vector<PcmBuffer> silence(double seconds) {
  const double frames = std::trunc(seconds * CaptureWriter::format().sampleRate);
  // Written as a negation so that NaN is refused too, along with zero, negative and sub-frame
  // lengths: 0.00005 s at 16 kHz is 0.8 frames, truncated to 0.
  if (!(frames >= 1) || frames > kMaximumFrames) return {};
  PcmBuffer buffer(CaptureWriter::format(), static_cast<std::size_t>(frames));
  buffer.setFrameLength(static_cast<std::size_t>(frames));
  std::vector<PcmBuffer> result;
  result.push_back(std::move(buffer));
  return result;
}

}  // namespace quedra::LivePreviewBench
