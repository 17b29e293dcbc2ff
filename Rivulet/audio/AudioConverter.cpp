/*
 * Turns audio files, PCM buffers and raw sample spans into float samples at a target rate. Files
 * are streamed block by block through AudioFileResampler under a length limit. Buffers and spans
 * that already match are copied; the rest meet in convertBuffer, which uses the platform converter
 * for one or two channels and linearResample for more. The platform converter is fed its input
 * once and then drained until it reports the end.
 */
#include "Rivulet/audio/AudioConverter.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/audio/AudioConverterError.hpp"
#include "Rivulet/audio/AudioFileResampler.hpp"
#include "Rivulet/audio/detail/DoubleText.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/ChannelMixer.hpp"
#include "platform/audio/PcmConverter.hpp"

namespace rivulet {
namespace {

using platform::AudioFormat;
using platform::PcmBuffer;
using platform::PcmConverter;

constexpr std::size_t kDrainBlockFrames = 4096;

// Planar or mono data has channel 0 in one contiguous run and is copied whole. Interleaved data is
// picked frame by frame: L0 R0 L1 R1 gives L0 L1.
void appendFirstChannel(const PcmBuffer& buffer, std::vector<float>& out) {
  const std::size_t frames = buffer.frameLength();
  const int channels = buffer.format().channelCount;
  if (!buffer.format().interleaved || channels == 1) {
    const auto samples = buffer.floatSamples(0);
    out.insert(out.end(), samples.begin(), samples.end());
    return;
  }
  for (std::size_t i = 0; i < frames; ++i) out.push_back(buffer.sample(i, 0));
}

// Runs the converter with `input` handed over once and the end of the stream after it.
PcmConverter::OutputStatus convertOnce(PcmConverter& converter, PcmBuffer& output, const PcmBuffer& input,
                                       bool& handedOver) {
  try {
    // handedOver belongs to the caller, so it outlives this call: the input is supplied once over
    // the whole conversion, and later requests get the end of the stream.
    return converter.convert(output, [&](const PcmBuffer*& buffer) {
      if (handedOver) return PcmConverter::InputStatus::endOfStream;
      handedOver = true;
      buffer = &input;
      return PcmConverter::InputStatus::haveData;
    });
  } catch (const platform::AudioError& error) {
    throw AudioConverterError::conversionFailed(error.what());
  }
}

}  // namespace

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat, bool debug)
    : logger_("AudioConverter"),
      targetFormat_(targetFormat.value_or(AudioFormat::monoFloat(16000))),
      debug_(debug) {
  if (!targetFormat_.isValid()) throw AudioConverterError::failedToCreateSourceFormat();
}

AudioConverter::AudioConverter(double sampleRate, bool debug)
    : AudioConverter(AudioFormat::monoFloat(sampleRate), debug) {}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
  AudioFileResampler file(path, targetFormat_.sampleRate);
  const std::optional<double> seconds = file.fileSeconds();
  // A header that already states too long a duration fails here, before any samples are read.
  if (seconds && *seconds > kMaxFileSeconds)
    throw AudioConverterError::fileTooLong(path, seconds, kMaxFileSeconds);
  const auto limit = static_cast<std::size_t>(std::ceil(kMaxFileSeconds * targetFormat_.sampleRate));
  std::vector<float> samples;
  // The header's length is only a hint: a damaged one may promise more than the file holds.
  if (seconds)
    samples.reserve(
        std::min(limit, static_cast<std::size_t>(std::ceil(*seconds * targetFormat_.sampleRate))));
  for (std::span<const float> block = file.next(); !block.empty(); block = file.next()) {
    // Catches files whose header gives no duration or understates it. The check comes before the
    // insert, so samples never grows beyond limit.
    if (samples.size() + block.size() > limit)
      throw AudioConverterError::fileTooLong(path, std::nullopt, kMaxFileSeconds);
    samples.insert(samples.end(), block.begin(), block.end());
  }
  return samples;
}

std::vector<float> AudioConverter::resampleBuffer(const PcmBuffer& buffer) const {
  if (buffer.format() == targetFormat_) {
    const auto samples = buffer.floatSamples(0);
    return {samples.begin(), samples.end()};
  }
  return convertBuffer(buffer, targetFormat_);
}

std::vector<float> AudioConverter::resample(std::span<const float> samples, double sampleRate) const {
  if (samples.empty()) return {};
  // The span carries a single channel, so an equal rate is enough to skip conversion.
  if (sampleRate == targetFormat_.sampleRate) return {samples.begin(), samples.end()};
  return resampleMono(samples, sampleRate, targetFormat_.sampleRate);
}

std::vector<float> AudioConverter::resampleMono(std::span<const float> samples, double from,
                                                double to) const {
  // Both rates are checked before a buffer is built from them, so a bad rate surfaces as this
  // class's own error.
  if (!AudioFormat::monoFloat(from).isValid() || !AudioFormat::monoFloat(to).isValid()) {
    throw AudioConverterError::failedToCreateSourceFormat();
  }
  return convertBuffer(PcmBuffer::monoFloat(samples, from), AudioFormat::monoFloat(to));
}

std::vector<float> AudioConverter::convertBuffer(const PcmBuffer& buffer, const AudioFormat& format) const {
  if (buffer.format().channelCount > 2) return linearResample(buffer, format);
  std::optional<PcmConverter> converter;
  try {
    converter.emplace(buffer.format(), format, PcmConverter::Quality::veryHigh);
  } catch (const platform::AudioError&) {
    throw AudioConverterError::failedToCreateConverter();
  }
  const double inputRate = buffer.format().sampleRate;
  // Only sizes the first output block and the reservation: 800 frames from 8000 Hz to 16000 Hz
  // give 1600. Samples beyond it are collected by the drain loop.
  const auto estimate = static_cast<std::size_t>(
      std::ceil(format.sampleRate / inputRate * static_cast<double>(buffer.frameLength())));
  std::vector<float> out;
  out.reserve(estimate);
  bool handedOver = false;
  {
    PcmBuffer output(format, estimate);
    convertOnce(*converter, output, buffer, handedOver);
    appendFirstChannel(output, out);
  }
  // Drain what the converter still holds, at least once, until it reports the end.
  PcmBuffer drain(format, kDrainBlockFrames);
  PcmConverter::OutputStatus status;
  // The first call's status is not consulted, so the loop body must run before there is a status
  // to test. Each pass overwrites the drain block, hence the append straight after it.
  do {
    status = convertOnce(*converter, drain, buffer, handedOver);
    appendFirstChannel(drain, out);
  } while (status != PcmConverter::OutputStatus::endOfStream);

  if (debug_) {
    const double frames = static_cast<double>(buffer.frameLength());
    logger_.debug("Audio conversion: " + std::to_string(buffer.frameLength()) + " samples → " +
                  std::to_string(out.size()) +
                  " samples, ratio: " + doubleText(static_cast<double>(out.size()) / frames));
  }
  return out;
}

std::vector<float> AudioConverter::linearResample(const PcmBuffer& buffer, const AudioFormat& format) const {
  const std::vector<float> mono = platform::mixToMono(buffer);
  const double inputRate = buffer.format().sampleRate;
  if (inputRate == format.sampleRate) return mono;

  // Input frames advanced per output sample. From 24000 Hz to 16000 Hz the step is 1.5, so 6 mono
  // samples give 4 outputs, read at positions 0, 1.5, 3 and 4.5; the second is the mean of mono[1]
  // and mono[2].
  const double step = inputRate / format.sampleRate;
  const auto length = static_cast<std::size_t>(static_cast<double>(mono.size()) / step);
  std::vector<float> out(length, 0.0f);
  for (std::size_t i = 0; i < length; ++i) {
    const double position = step * static_cast<double>(i);
    const auto index = static_cast<std::size_t>(position);
    const float fraction = static_cast<float>(position - static_cast<double>(index));
    // The last input sample has no right neighbour and is repeated instead. Doubling the rate of 2
    // samples reads positions 0, 0.5, 1 and 1.5, and the last two both yield mono[1]. A position
    // past the end would keep the 0 set above.
    if (index + 1 < mono.size()) {
      out[i] = (1 - fraction) * mono[index] + fraction * mono[index + 1];
    } else if (index + 1 == mono.size()) {
      out[i] = mono[index];
    }
  }
  if (debug_) {
    logger_.debug("Manual resampling: " + std::to_string(buffer.format().channelCount) +
                  " channels → mono, " + doubleText(inputRate) + "Hz → " + doubleText(format.sampleRate) +
                  "Hz");
  }
  return out;
}

}  // namespace rivulet
