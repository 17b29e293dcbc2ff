/*
 * Decodes audio through libsndfile as 32-bit float and delivers it in the sample format and layout
 * of the caller's buffer. The constructor opens the file and refuses an unusable rate or channel
 * count, so reads start from an open handle and a valid format. Each read continues where the last
 * one stopped, decoding straight into the buffer or through a scratch vector kept between calls.
 */
#include "platform/audio/AudioFileReader.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/AudioError.hpp"

namespace platform {

struct AudioFileReader::State {
  std::filesystem::path path;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  AudioFormat format;
  std::int64_t position = 0;
  std::vector<float> scratch;  // interleaved frames on their way to planar or int16 buffers

  // Also closes the handle when the constructor throws after opening, since the state is by then a
  // complete member.
  ~State() {
    if (file) sf_close(file);
  }

  [[noreturn]] void failRead() const {
    throw AudioError(AudioError::Kind::readFailed,
                     "Cannot decode " + path.string() + ": " + sf_strerror(file));
  }
};

namespace {

// Frame i of channel c sits at i * channels + c: in stereo, the right sample of frame 3 is at
// index 7. `plane` picks the buffer's float or int16 accessor.
template <typename Sample, typename Convert>
void deinterleave(const std::vector<float>& interleaved, std::size_t frames, int channels, PcmBuffer& buffer,
                  std::span<Sample> (PcmBuffer::*plane)(int), Convert convert) {
  for (int c = 0; c < channels; ++c) {
    Sample* out = (buffer.*plane)(c).data();
    for (std::size_t i = 0; i < frames; ++i) out[i] = convert(interleaved[i * channels + c]);
  }
}

}  // namespace

AudioFileReader::AudioFileReader(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->file = sf_open(path.c_str(), SFM_READ, &state_->info);
  // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
  if (!state_->file) {
    throw AudioError(AudioError::Kind::openFailed,
                     "Cannot open audio file " + path.string() + ": " + sf_strerror(nullptr));
  }
  const int rate = state_->info.samplerate;
  if (rate < kMinSampleRate || rate > kMaxSampleRate) {
    throw AudioError(AudioError::Kind::unsupportedRate,
                     "Cannot open audio file " + path.string() + ": its sample rate of " +
                         std::to_string(rate) + " Hz is outside " +
                         std::to_string(static_cast<int>(kMinSampleRate)) + " to " +
                         std::to_string(static_cast<int>(kMaxSampleRate)) + " Hz");
  }
  state_->format = AudioFormat{SampleFormat::float32, static_cast<double>(state_->info.samplerate),
                               state_->info.channels, true};
  // The rate has passed by now, so this refuses channel counts outside 1 to 64.
  if (!state_->format.isValid()) {
    throw AudioError(AudioError::Kind::openFailed, "Unsupported audio layout in " + path.string());
  }
}

AudioFileReader::~AudioFileReader() = default;
AudioFileReader::AudioFileReader(AudioFileReader&&) noexcept = default;
AudioFileReader& AudioFileReader::operator=(AudioFileReader&&) noexcept = default;

const std::filesystem::path& AudioFileReader::path() const { return state_->path; }
const AudioFormat& AudioFileReader::processingFormat() const { return state_->format; }
std::int64_t AudioFileReader::length() const {
  // libsndfile reports an unknown length (a cut Ogg stream) as its largest count.
  return state_->info.frames == SF_COUNT_MAX ? -1 : state_->info.frames;
}
std::int64_t AudioFileReader::framePosition() const { return state_->position; }

std::size_t AudioFileReader::read(PcmBuffer& buffer, std::size_t frames) {
  const AudioFormat& format = buffer.format();
  if (format.sampleRate != state_->format.sampleRate || format.channelCount != state_->format.channelCount) {
    throw AudioError(AudioError::Kind::unsupportedConversion,
                     "Buffer " + format.description() + " does not match " + state_->format.description());
  }
  // Emptied before decoding, so a throw from here on leaves no stale frames marked valid.
  buffer.setFrameLength(0);
  frames = std::min(frames, buffer.frameCapacity());
  const int channels = format.channelCount;
  const bool direct = format.interleaved || channels == 1;
  // Every file is decoded as float (int16 files give s / 32768 exactly) and int16 buffers
  // are scaled back by 32768: lossless for int16 files, full range for float files.
  const bool asFloat = format.sampleFormat == SampleFormat::float32;
  float* target = buffer.mutableFloatSamples(0).data();
  if (!asFloat || !direct) {
    state_->scratch.resize(frames * channels);
    target = state_->scratch.data();
  }
  const sf_count_t got =
      frames == 0 ? 0 : sf_readf_float(state_->file, target, static_cast<sf_count_t>(frames));
  // A short count alone is the end of the file; it is a failure only when libsndfile has also set
  // an error.
  if (got < static_cast<sf_count_t>(frames) && sf_error(state_->file) != SF_ERR_NO_ERROR) state_->failRead();
  const std::size_t count = static_cast<std::size_t>(got);
  if (asFloat && !direct) {
    deinterleave(state_->scratch, count, channels, buffer, &PcmBuffer::mutableFloatSamples,
                 [](float x) { return x; });
  } else if (!asFloat) {
    const auto toShort = [](float x) {
      // The clamp matters at the top: 1.0 scales to 32768, one more than int16 holds, and becomes
      // 32767, while -1.0 gives exactly -32768.
      return static_cast<std::int16_t>(std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L));
    };
    if (direct) {
      // `target` is the scratch vector here, as int16 buffers never take the direct float path.
      std::transform(target, target + count * channels, buffer.mutableInt16Samples(0).data(), toShort);
    } else {
      deinterleave(state_->scratch, count, channels, buffer, &PcmBuffer::mutableInt16Samples, toShort);
    }
  }
  state_->position += got;
  buffer.setFrameLength(static_cast<std::size_t>(got));
  return static_cast<std::size_t>(got);
}

}  // namespace platform
