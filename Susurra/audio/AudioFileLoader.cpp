/*
 * Decodes a file forward, block by block, into the one input_ buffer and appends mono samples to
 * the caller's vector. The constructor settles the frame range, picks a path and leaves the reader
 * at startFrame_; loadUntil then moves only forward, so its targets should ascend. An empty
 * converter_ marks the path that copies samples as they are; otherwise each block goes through
 * mix_ and then converter_, whose state carries over between calls. Reaching endFrame_ flushes the
 * converter once.
 */
#include "Susurra/audio/AudioFileLoader.hpp"

#include <algorithm>
#include <cmath>

#include "Susurra/core/WhisperError.hpp"
#include "platform/audio/AudioError.hpp"

namespace susurra {

namespace {

constexpr double kTargetRate = 16000;

}  // namespace

AudioFileLoader::AudioFileLoader(const std::filesystem::path& path, ChannelMode mode, double startTime,
                                 std::optional<double> endTime, std::uint32_t maxReadFrameSize)
    : path_(path), mode_(std::move(mode)), maxReadFrameSize_(std::max<std::uint32_t>(maxReadFrameSize, 1)) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw WhisperError::loadAudioFailed("Resource path does not exist " + path.string());
  }
  open();
  rate_ = reader_->processingFormat().sampleRate;
  channels_ = reader_->processingFormat().channelCount;
  std::int64_t length = reader_->length();
  if (length < 0) {  // the decoder cannot tell: count the frames once
    length = 0;
    while (const auto read = readBlock(maxReadFrameSize_)) length += static_cast<std::int64_t>(read);
    // Counting used up the reader, so a new one starts again at the first frame.
    open();
  }
  // Negative times count as 0 and late ones stop at the file's length: 1.5 s at 44100 Hz is frame
  // 66150, or `length` if the file is shorter.
  startFrame_ =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(startTime, 0.0) * rate_), 0, length);
  endFrame_ = endTime
                  ? std::clamp<std::int64_t>(static_cast<std::int64_t>(*endTime * rate_), startFrame_, length)
                  : length;
  if (rate_ == kTargetRate && channels_ == 1) {
    // Skips the lead-in by decoding and discarding it; a read of 0 frames ends the loop, which a
    // file shorter than expected would otherwise keep spinning.
    while (reader_->framePosition() < startFrame_ && readBlock(startFrame_ - reader_->framePosition()) > 0) {
    }
    return;
  }
  mix_.emplace(mode_, channels_);
  if (mix_->sums()) {  // one gain for the whole range: gather its peaks first
    while (reader_->framePosition() < startFrame_ && readBlock(startFrame_ - reader_->framePosition()) > 0) {
    }
    while (reader_->framePosition() < endFrame_ && readBlock(endFrame_ - reader_->framePosition()) > 0) {
      mix_->observe(*input_);
    }
    // The peak pass has moved past the range, and mixing must read the same frames again.
    open();
  }
  while (reader_->framePosition() < startFrame_ && readBlock(startFrame_ - reader_->framePosition()) > 0) {
  }
  converter_ = std::make_unique<platform::PcmConverter>(platform::AudioFormat::monoFloat(rate_),
                                                        platform::AudioFormat::monoFloat(kTargetRate),
                                                        platform::PcmConverter::Quality::veryHigh);
}

void AudioFileLoader::open() {
  reader_.reset();
  reader_.emplace(path_);
  input_.reset();
  input_.emplace(reader_->processingFormat(), maxReadFrameSize_);
}

std::int64_t AudioFileLoader::frameAt(double seconds) const {
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(seconds * rate_), startFrame_, endFrame_);
}

std::size_t AudioFileLoader::readBlock(std::int64_t frames) {
  // input_ was allocated for maxReadFrameSize_ frames, so no request may exceed that.
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(frames, maxReadFrameSize_));
  try {
    return reader_->read(*input_, wanted);
  } catch (const platform::AudioError& error) {
    throw WhisperError::loadAudioFailed(std::string("Failed to read audio file: ") + error.what());
  }
}

void AudioFileLoader::loadUntil(std::int64_t untilFrame, std::vector<float>& samples) {
  untilFrame = std::clamp(untilFrame, startFrame_, endFrame_);
  while (reader_->framePosition() < untilFrame) {
    if (readBlock(untilFrame - reader_->framePosition()) == 0) {
      untilFrame = reader_->framePosition();  // the file held fewer frames than it said
      // Lowering endFrame_ too makes the drain test below hold, so the resampler's tail still
      // comes out.
      endFrame_ = untilFrame;
      break;
    }
    if (!converter_) {
      const auto block = input_->floatSamples();
      samples.insert(samples.end(), block.begin(), block.end());
      continue;
    }
    auto mono = platform::PcmBuffer(platform::AudioFormat::monoFloat(rate_), input_->frameLength());
    mix_->mix(*input_, mono.mutableFloatSamples());
    mono.setFrameLength(input_->frameLength());
    resample(&mono, false, samples);
  }
  if (converter_ && untilFrame >= endFrame_ && !drained_) {
    resample(nullptr, true, samples);
    drained_ = true;
  }
}

// Hands `block` over once; with `last`, then reports the end of the stream and drains.
void AudioFileLoader::resample(const platform::PcmBuffer* block, bool last, std::vector<float>& samples) {
  // A null block counts as already handed over, so the callback goes straight to its end or
  // no-data answer.
  bool handed = block == nullptr;
  const auto input = [&](const platform::PcmBuffer*& buffer) {
    if (!handed) {
      handed = true;
      buffer = block;
      return platform::PcmConverter::InputStatus::haveData;
    }
    // noDataNow keeps the stream open for the next block; endOfStream would finish it in mid-file.
    return last ? platform::PcmConverter::InputStatus::endOfStream
                : platform::PcmConverter::InputStatus::noDataNow;
  };
  platform::PcmBuffer output(converter_->outputFormat(), 8192);
  for (;;) {
    platform::PcmConverter::OutputStatus status;
    try {
      status = converter_->convert(output, input);
    } catch (const platform::AudioError& error) {
      throw WhisperError::audioProcessingFailed(std::string("Error converting audio: ") + error.what());
    }
    const auto converted = output.floatSamples();
    // Appended before the status is tested, since the final convert can still deliver frames.
    samples.insert(samples.end(), converted.begin(), converted.end());
    if (status != platform::PcmConverter::OutputStatus::haveData) break;
  }
}

}  // namespace susurra
