/*
 * Encodes PCM buffers into one audio file through libsndfile. The constructor turns the settings
 * into a libsndfile format and creates the file; each write then appends a buffer of the same rate
 * and channel count, as shorts where the layout allows and otherwise as interleaved floats.
 * Closing ends this: the handle becomes null, which later calls test.
 */
#include "platform/audio/AudioFileWriter.hpp"

#include <sndfile.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioError.hpp"
#include "platform/audio/ChannelMixer.hpp"

namespace platform {

struct AudioFileWriter::State {
  std::filesystem::path path;
  SNDFILE* file = nullptr;
  AudioFileSettings settings;
  std::vector<float> scratch;

  // Finishes a file that was never closed explicitly, but drops the result of sf_close; only
  // `close` reports a failure at that point.
  ~State() {
    if (file) sf_close(file);
  }
};

namespace {

// Returns 0 for a combination that cannot be stored, such as float FLAC, which the constructor
// refuses before creating a file.
int sndfileFormat(const AudioFileSettings& settings) {
  const bool asFloat = settings.encoding == SampleFormat::float32;
  switch (settings.type) {
    case AudioFileType::wav:
      return SF_FORMAT_WAV | (asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    case AudioFileType::flac:
      return asFloat ? 0 : SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFileType::ogg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFileType::mp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path, const AudioFileSettings& settings)
    : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->settings = settings;
  SF_INFO info{};
  info.samplerate = static_cast<int>(settings.sampleRate);
  info.channels = settings.channelCount;
  info.format = sndfileFormat(settings);
  // Comparing the truncated rate with the requested one refuses fractional rates: 44100.5 becomes
  // 44100 and no longer matches.
  if (info.format == 0 || info.samplerate != settings.sampleRate || !sf_format_check(&info)) {
    throw AudioError(AudioError::Kind::invalidFormat, "Unsupported settings for " + path.string());
  }
  state_->file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!state_->file) {
    throw AudioError(AudioError::Kind::writeFailed,
                     "Cannot create " + path.string() + ": " + sf_strerror(nullptr));
  }
  // Without clipping, float samples beyond full scale could wrap around when converted to
  // integers.
  sf_command(state_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() = default;
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;

void AudioFileWriter::write(const PcmBuffer& buffer) {
  if (!state_->file)
    throw AudioError(AudioError::Kind::writeFailed, "Write after close: " + state_->path.string());
  const AudioFormat& format = buffer.format();
  if (format.sampleRate != state_->settings.sampleRate ||
      format.channelCount != state_->settings.channelCount) {
    throw AudioError(AudioError::Kind::unsupportedConversion,
                     "Buffer " + format.description() + " does not match " + state_->path.string());
  }
  const auto frames = static_cast<sf_count_t>(buffer.frameLength());
  sf_count_t written = 0;
  const bool direct = format.interleaved || format.channelCount == 1;
  // Int16 samples already in file order skip the float conversion; planar int16 and all float
  // buffers go through scratch.
  if (format.sampleFormat == SampleFormat::int16 && direct) {
    written = sf_writef_short(state_->file, buffer.int16Samples(0).data(), frames);
  } else {
    state_->scratch.resize(buffer.frameLength() * format.channelCount);
    interleaveToFloat(buffer, state_->scratch);
    for (float& sample : state_->scratch) {
      if (std::isnan(sample)) sample = 0;  // NaN would otherwise encode as full scale
    }
    written = sf_writef_float(state_->file, state_->scratch.data(), frames);
  }
  if (written != frames) {
    throw AudioError(AudioError::Kind::writeFailed,
                     "Cannot write " + state_->path.string() + ": " + sf_strerror(state_->file));
  }
}

void AudioFileWriter::close() {
  if (!state_->file) return;
  const int result = sf_close(state_->file);
  // Cleared before the result is checked, so a throw cannot lead the destructor to close the
  // handle again.
  state_->file = nullptr;
  if (result != 0) {
    // The handle is gone by now, so the message comes from the returned error code.
    throw AudioError(AudioError::Kind::writeFailed,
                     "Cannot finish " + state_->path.string() + ": " + sf_error_number(result));
  }
}

}  // namespace platform
