/*
 * Converts a file to mono samples at the target rate by pulling: next() asks the converter to fill
 * the output buffer, and the converter calls back into State::provide for each block of input.
 * That callback reads a block, folds it to mono and lends it to the converter. All buffers live in
 * State and are reused, so memory stays constant. Read errors are not thrown through the
 * converter; provide reports an end of stream, and next() looks for a stored error once the
 * converter has returned.
 */
#include "Rivulet/audio/AudioFileResampler.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "Rivulet/audio/AudioConverterError.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/ChannelMixer.hpp"
#include "platform/audio/PcmConverter.hpp"

namespace rivulet {

using platform::AudioFormat;
using platform::PcmBuffer;
using platform::PcmConverter;

namespace {

// About one second of the file, and never so little that the reads dominate.
std::size_t blockFramesAt(double rate) { return std::max<std::size_t>(static_cast<std::size_t>(rate), 4096); }

// Both sides are mono because channels are folded before resampling; the converter only changes
// the rate.
PcmConverter makeConverter(double from, double to) {
  try {
    return PcmConverter(AudioFormat::monoFloat(from), AudioFormat::monoFloat(to),
                        PcmConverter::Quality::veryHigh);
  } catch (const platform::AudioError&) {
    throw AudioConverterError::failedToCreateConverter();
  }
}

}  // namespace

struct AudioFileResampler::State {
  State(const std::filesystem::path& path, double targetRate)
      : reader(path),
        fileRate(std::trunc(reader.processingFormat().sampleRate)),
        block(reader.processingFormat(), blockFramesAt(fileRate)),
        mono(AudioFormat::monoFloat(fileRate), block.frameCapacity()),
        converter(makeConverter(fileRate, targetRate)),
        output(AudioFormat::monoFloat(targetRate), blockFramesAt(targetRate)) {}

  // Hands the resampler the file's next block, folded to mono.
  PcmConverter::InputStatus provide(const PcmBuffer*& buffer) {
    try {
      if (reader.read(block, block.frameCapacity()) == 0) return PcmConverter::InputStatus::endOfStream;
    } catch (const platform::AudioError&) {
      // A failure is stored only while no frame has been read, so a file that yields nothing is
      // told apart from one that is cut short.
      if (framesRead == 0) firstBlockFailure = std::current_exception();
      return PcmConverter::InputStatus::endOfStream;  // keep what was read before the damage
    }
    framesRead += block.frameLength();
    // Fits because mono was created with the capacity of block.
    mono.setFrameLength(block.frameLength());
    platform::mixToMono(block, mono.mutableFloatSamples());
    buffer = &mono;
    return PcmConverter::InputStatus::haveData;
  }

  // Members are built in this order, and it matters: fileRate comes from reader, block from
  // fileRate, and mono from the capacity of block.
  platform::AudioFileReader reader;
  double fileRate;
  PcmBuffer block;
  PcmBuffer mono;
  PcmConverter converter;
  PcmBuffer output;
  std::size_t framesRead = 0;
  std::exception_ptr firstBlockFailure;
  bool ended = false;
};

AudioFileResampler::AudioFileResampler(const std::filesystem::path& path, double targetRate) {
  // Checked before State exists, so an invalid rate is reported without opening the file.
  if (!AudioFormat::monoFloat(targetRate).isValid()) throw AudioConverterError::failedToCreateSourceFormat();
  state_ = std::make_unique<State>(path, targetRate);
}

AudioFileResampler::~AudioFileResampler() = default;

const std::filesystem::path& AudioFileResampler::path() const { return state_->reader.path(); }

std::optional<double> AudioFileResampler::fileSeconds() const {
  const std::int64_t frames = state_->reader.length();
  if (frames < 0) return std::nullopt;
  return static_cast<double>(frames) / state_->fileRate;
}

std::size_t AudioFileResampler::blockCapacity() const { return state_->output.frameCapacity(); }

std::span<const float> AudioFileResampler::next() {
  State& state = *state_;
  // Once the stream has ended, the converter is not run again.
  if (state.ended) return {};
  PcmConverter::OutputStatus status;
  try {
    status = state.converter.convert(state.output,
                                     [&state](const PcmBuffer*& buffer) { return state.provide(buffer); });
  } catch (const platform::AudioError& error) {
    throw AudioConverterError::conversionFailed(error.what());
  }
  // The converter saw only an ordinary end of stream, so without this check an undecodable file
  // would pass for an empty one.
  if (state.firstBlockFailure) std::rethrow_exception(state.firstBlockFailure);
  // The final call can bring samples together with the end of the stream: they are still returned,
  // and the call after it gives the empty span.
  state.ended = status == PcmConverter::OutputStatus::endOfStream;
  return state.output.floatSamples();
}

}  // namespace rivulet
