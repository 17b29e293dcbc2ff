/*
 * Loads file ranges through one AudioFileLoader per call, and folds, resamples, copies and windows
 * buffers already in memory. The stepped load feeds its loader ascending frame targets; the
 * multi-file load runs that same function on one thread per path. resampleAudio builds a converter
 * and leaves the work to resampleBuffer, which hands the converter back reset. These functions
 * share no object state: what they need comes in as arguments, and failures are thrown, logged
 * with an empty result, or stored per file.
 */
#include "Susurra/audio/AudioProcessor.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Susurra/audio/AudioFileLoader.hpp"
#include "Susurra/audio/ChannelMix.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/vad/EnergyVAD.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {

std::vector<std::pair<std::int64_t, std::int64_t>> AudioProcessor::calculateNonSilentChunks(
    std::span<const float> samples) {
  return EnergyVAD().calculateActiveChunks(samples);
}

IncrementalFileStream AudioProcessor::loadFileIncrementally(
    const std::filesystem::path& path, const ChannelMode& channelMode, double chunkDurationSeconds,
    int maxBufferedChunks, std::int64_t maxChunkLength, std::shared_ptr<const VoiceActivityDetector> vad) {
  return IncrementalFileStream::open(
      path, {channelMode, chunkDurationSeconds, maxBufferedChunks, maxChunkLength, std::move(vad)});
}

std::vector<float> AudioProcessor::loadAudioAsFloatArray(const std::filesystem::path& path,
                                                         const ChannelMode& channelMode, double startTime,
                                                         std::optional<double> endTime, std::stop_token stop,
                                                         double stepSeconds) {
  AudioFileLoader loader(path, channelMode, startTime, endTime, Constants::defaultAudioReadFrameSize);
  std::vector<float> samples;
  double current = std::max(startTime, 0.0);
  const double end = static_cast<double>(loader.endFrame()) / loader.sampleRate();
  // An empty range returns before the loop, so loadUntil is not called and nothing is drained.
  if (loader.startFrame() >= loader.endFrame()) return samples;
  while (current < end) {
    // Checked once per step, so a request during a step takes effect only when that step is done.
    if (stop.stop_requested()) throw platform::CancellationError();
    // With 600 s steps a 1500 s file stops at 600, 1200 and 1500. The last step equals `end`
    // exactly, which selects endFrame() itself; a frame recomputed from seconds could truncate to
    // one short and leave the resampler undrained.
    const double stepEnd = std::min(current + stepSeconds, end);
    // Each step ends at the frame the next one starts from: no gap, no overlap.
    loader.loadUntil(stepEnd >= end ? loader.endFrame() : loader.frameAt(stepEnd), samples);
    current = stepEnd;
  }
  return samples;
}

platform::PcmBuffer AudioProcessor::loadAudio(const std::filesystem::path& path,
                                              const ChannelMode& channelMode, double startTime,
                                              std::optional<double> endTime,
                                              std::optional<std::uint32_t> maxReadFrameSize) {
  AudioFileLoader loader(path, channelMode, startTime, endTime,
                         maxReadFrameSize.value_or(Constants::defaultAudioReadFrameSize));
  std::vector<float> samples;
  // One call up to endFrame() both reads the range and drains the resampler.
  loader.loadUntil(loader.endFrame(), samples);
  return platform::PcmBuffer::monoFloat(samples, kTargetSampleRate);
}

std::vector<AudioLoadResult> AudioProcessor::loadAudio(const std::vector<std::filesystem::path>& paths,
                                                       const ChannelMode& channelMode, std::stop_token stop) {
  // Sized before the threads start: each worker writes only its own element, so the vector needs
  // no lock and must not grow.
  std::vector<AudioLoadResult> results(paths.size());
  {
    std::vector<std::jthread> workers;
    workers.reserve(paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
      workers.emplace_back([&, index] {
        try {
          results[index].samples = loadAudioAsFloatArray(paths[index], channelMode, 0, std::nullopt, stop);
        } catch (...) {
          // An exception leaving a thread's function would end the program; kept here, it stays
          // with its file. A cancellation is stored the same way.
          results[index].error = std::current_exception();
        }
      });
    }
  }  // every worker joined here
  return results;
}

std::optional<platform::PcmBuffer> AudioProcessor::convertToMono(const platform::PcmBuffer& buffer,
                                                                 const ChannelMode& mode) {
  const auto& format = buffer.format();
  if (format.sampleFormat != platform::SampleFormat::float32) {
    tallow::Logging::error("Buffer did not contain floatChannelData.");
    return std::nullopt;
  }
  platform::PcmBuffer mono(platform::AudioFormat::monoFloat(format.sampleRate), buffer.frameCapacity());
  ChannelMix mix(mode, format.channelCount);
  // The peaks must be gathered before mixing, because the gain of a sum is derived from them.
  mix.observe(buffer);
  mix.mix(buffer, mono.mutableFloatSamples());
  mono.setFrameLength(buffer.frameLength());
  return mono;
}

std::size_t AudioProcessor::resampledCapacity(std::size_t frames, double inputRate, double outputRate) {
  double capacity = outputRate * static_cast<double>(frames) / inputRate;
  // 48000 to 16000 Hz turns 1000 frames into 333.33, rounded to 333, and a single frame into 0.33,
  // raised to 1. Zero frames give a whole 0 and stay 0.
  if (capacity != std::floor(capacity)) {
    const double rounded = std::max(1.0, std::nearbyint(capacity));
    tallow::Logging::debug("Rounding buffer frame capacity from " + std::to_string(capacity) + " to " +
                           std::to_string(rounded) + " to better fit new sample rate");
    capacity = rounded;
  }
  return static_cast<std::size_t>(capacity);
}

platform::PcmBuffer AudioProcessor::resampleBuffer(const platform::PcmBuffer& buffer,
                                                   platform::PcmConverter& converter) {
  const auto& format = converter.outputFormat();
  const auto capacity =
      resampledCapacity(buffer.frameLength(), converter.inputFormat().sampleRate, format.sampleRate);
  platform::PcmBuffer converted(format, capacity);
  platform::PcmBuffer piece(format, 4096);
  bool handed = false;
  const auto input = [&](const platform::PcmBuffer*& next) {
    // An empty buffer is never handed over; the converter sees the end of the stream at once.
    if (handed || buffer.frameLength() == 0) return platform::PcmConverter::InputStatus::endOfStream;
    handed = true;
    next = &buffer;
    return platform::PcmConverter::InputStatus::haveData;
  };
  const int blocks = format.bufferCount();
  // Interleaved formats keep all channels in one block, so a frame there spans channelCount
  // floats; otherwise each channel has its own block.
  const std::size_t perFrame = format.interleaved ? static_cast<std::size_t>(format.channelCount) : 1;
  std::size_t written = 0;
  try {
    for (;;) {
      const auto status = converter.convert(piece, input);
      // Output past `capacity` is dropped, yet the loop goes on until the converter reports it has
      // no more.
      const std::size_t frames = std::min(piece.frameLength(), capacity - written);
      for (int block = 0; block < blocks; ++block) {
        const auto from = piece.floatSamples(block);
        std::copy_n(from.begin(), frames * perFrame,
                    converted.mutableFloatSamples(block).begin() + written * perFrame);
      }
      written += frames;
      if (status != platform::PcmConverter::OutputStatus::haveData) break;
    }
  } catch (const platform::AudioError& error) {
    // Reset on failure as well, so the caller can reuse the converter after the throw.
    converter.reset();
    throw WhisperError::audioProcessingFailed(std::string("Error converting audio: ") + error.what());
  }
  converter.reset();
  converted.setFrameLength(written);
  return converted;
}

std::optional<platform::PcmBuffer> AudioProcessor::resampleAudio(const platform::PcmBuffer& buffer,
                                                                 double sampleRate, int channelCount) {
  std::unique_ptr<platform::PcmConverter> converter;
  try {
    platform::AudioFormat output{platform::SampleFormat::float32, sampleRate, channelCount, false};
    converter = std::make_unique<platform::PcmConverter>(buffer.format(), output);
  } catch (const platform::AudioError&) {
    tallow::Logging::error("Failed to create audio converter");
    return std::nullopt;
  }
  try {
    return resampleBuffer(buffer, *converter);
  } catch (const WhisperError& error) {
    tallow::Logging::error("Failed to resample buffer: " + error.message());
    return std::nullopt;
  }
}

std::vector<float> AudioProcessor::convertBufferToArray(platform::PcmBuffer& buffer, int chunkSize) {
  const auto source = buffer.mutableFloatSamples(0);
  if (source.empty()) return {};
  const std::size_t length = buffer.frameLength();
  // At least 1, or the loop below would never advance. 2500 samples in pieces of 1024 go as 1024,
  // 1024 and 452.
  const std::size_t piece = static_cast<std::size_t>(std::max(chunkSize, 1));
  std::vector<float> samples;
  samples.reserve(length);
  for (std::size_t offset = 0; offset < length; offset += piece) {
    const auto count = std::min(piece, length - offset);
    samples.insert(samples.end(), source.begin() + offset, source.begin() + offset + count);
    std::fill_n(source.begin() + offset, count, 0.0f);
  }
  return samples;
}

std::optional<platform::MultiArray> AudioProcessor::padOrTrimAudio(std::span<const float> samples,
                                                                   std::int64_t startAt,
                                                                   std::int64_t toLength) {
  const auto count = static_cast<std::int64_t>(samples.size());
  // startAt >= count also rejects an empty `samples`, whatever the start.
  if (startAt < 0 || startAt >= count || toLength < 0) {
    tallow::Logging::error("startIndex is outside the buffer size");
    return std::nullopt;
  }
  // For 500000 samples, startAt 480000 and toLength 480000, `end` is 500000: 20000 samples are
  // copied and the other 460000 stay zero.
  const auto end = std::min(startAt + toLength, count);
  platform::MultiArray window({toLength}, platform::MultiArrayDataType::float32);  // zeroed
  std::copy(samples.begin() + startAt, samples.begin() + end, window.data<float>());
  return window;
}

}  // namespace susurra
