/*
 * Pulls input buffers through channel mapping and optional resampling into a queue of interleaved
 * floats, then writes that queue out in the output's sample format and layout. convert drives the
 * loop: deliver empties the queue first, and only when the output still has room is the input
 * asked for more, through accept or, at the end, drainResampler. The queue outlives a call, so
 * frames that did not fit start the next output. Running counts of accepted and produced frames
 * limit what the resampler may add.
 */
#include "platform/audio/PcmConverter.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioError.hpp"
#include "platform/audio/ChannelMixer.hpp"

namespace platform {
namespace {

// Values outside [-1, 1] saturate instead of wrapping. The scale is 32767, so 1 gives 32767, -1
// gives -32767 and 0.25 gives 8192 (8191.75 rounded).
std::int16_t toInt16(float value) {
  if (!(value == value)) return 0;  // NaN is silence, not full scale
  const float clamped = std::clamp(value, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lrintf(clamped * 32767.0f));
}

}  // namespace

// Owns the soxr handle. The null check matters when soxr_create fails: the converter's constructor
// throws, and this object is destroyed without a handle.
struct PcmConverter::Resampler {
  soxr_t soxr = nullptr;
  double ratio = 1;
  ~Resampler() {
    if (soxr) soxr_delete(soxr);
  }
};

PcmConverter::PcmConverter(const AudioFormat& input, const AudioFormat& output, Quality quality)
    : input_(input), output_(output) {
  if (!input.isValid() || !output.isValid()) {
    throw AudioError(AudioError::Kind::invalidFormat,
                     "Invalid audio format: " + (input.isValid() ? output : input).description());
  }
  // Channels can be folded to one or passed through; stereo to mono is accepted, mono to stereo is
  // not.
  if (output.channelCount != 1 && output.channelCount != input.channelCount) {
    throw AudioError(AudioError::Kind::unsupportedConversion,
                     "No conversion from " + input.description() + " to " + output.description());
  }
  if (input.sampleRate != output.sampleRate) {
    resampler_ = std::make_unique<Resampler>();
    // Output frames per input frame: 48000 Hz to 16000 Hz gives 1/3.
    resampler_->ratio = output.sampleRate / input.sampleRate;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t qualitySetting =
        soxr_quality_spec(quality == Quality::veryHigh ? SOXR_VHQ : SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // the caller's thread only
    soxr_error_t error = nullptr;
    // Channel mapping runs before resampling, so soxr handles the output's channel count, and
    // folding to mono leaves it a single channel to filter.
    resampler_->soxr = soxr_create(input.sampleRate, output.sampleRate, output.channelCount, &error, &io,
                                   &qualitySetting, &runtime);
    if (error || !resampler_->soxr) {
      throw AudioError(AudioError::Kind::unsupportedConversion,
                       std::string("Cannot resample: ") + (error ? error : "unknown error"));
    }
  }
}

// Defined here because destroying the unique_ptr needs the complete Resampler type.
PcmConverter::~PcmConverter() = default;

void PcmConverter::reset() {
  // Clears the filter's history but keeps its configuration, so the handle need not be created
  // again. `mapped_` needs no reset, since accept overwrites it.
  if (resampler_) soxr_clear(resampler_->soxr);
  pending_.clear();
  pendingHead_ = 0;
  acceptedFrames_ = 0;
  producedFrames_ = 0;
  inputEnded_ = false;
}

PcmConverter::OutputStatus PcmConverter::convert(PcmBuffer& output, const InputFunction& input) {
  if (output.format() != output_) {
    throw AudioError(
        AudioError::Kind::unsupportedConversion,
        "Output buffer is " + output.format().description() + ", expected " + output_.description());
  }
  std::size_t at = 0;
  while (true) {
    at = deliver(output, at);
    // Checked after delivery, so the last frames and endOfStream can come back from the same call.
    // Once the input has ended, a queue that is not empty means the output is full, so the input
    // function is not called again after reporting the end.
    const bool drained = pendingHead_ == pending_.size() && inputEnded_;
    if (at == output.frameCapacity() || drained) {
      output.setFrameLength(at);
      return drained ? OutputStatus::endOfStream : OutputStatus::haveData;
    }
    const PcmBuffer* buffer = nullptr;
    switch (input(buffer)) {
      case InputStatus::haveData:
        // A null buffer with haveData adds nothing, and the loop simply asks again.
        if (buffer) accept(*buffer);
        break;
      case InputStatus::noDataNow:
        output.setFrameLength(at);
        return OutputStatus::inputRanDry;
      case InputStatus::endOfStream:
        inputEnded_ = true;
        // The tail lands in the queue, and the next pass of the loop delivers it.
        drainResampler();
        break;
    }
  }
}

void PcmConverter::accept(const PcmBuffer& buffer) {
  if (buffer.format() != input_) {
    throw AudioError(
        AudioError::Kind::unsupportedConversion,
        "Input buffer is " + buffer.format().description() + ", expected " + input_.description());
  }
  // convert asks for input only after deliver has emptied the queue, so its storage is reused from
  // the start here instead of growing with the stream.
  if (pendingHead_ == pending_.size()) {
    pending_.clear();
    pendingHead_ = 0;
  }
  const std::size_t frames = buffer.frameLength();
  const std::size_t channels = static_cast<std::size_t>(output_.channelCount);
  // Without resampling the mapped samples go straight to the pending queue.
  std::vector<float>& target = resampler_ ? mapped_ : pending_;
  // `mapped_` is scratch space overwritten for each buffer, while `pending_` is appended to.
  const std::size_t base = resampler_ ? 0 : pending_.size();
  target.resize(base + frames * channels);
  const std::span<float> destination(target.data() + base, frames * channels);
  if (channels == 1) {
    mixToMono(buffer, destination);
  } else {
    interleaveToFloat(buffer, destination);
  }
  if (!resampler_) return;

  acceptedFrames_ += static_cast<double>(frames);
  const float* in = mapped_.data();
  std::size_t remaining = frames;
  while (remaining > 0) {
    // Room for the expected output plus a margin of 64 frames: 480 input frames at ratio 1/3 get
    // 160 + 64 = 224. If soxr still leaves input unread, the loop offers it the rest.
    const std::size_t room = static_cast<std::size_t>(std::ceil(remaining * resampler_->ratio)) + 64;
    const std::size_t old = pending_.size();
    pending_.resize(old + room * channels);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const soxr_error_t error =
        soxr_process(resampler_->soxr, in, remaining, &consumed, pending_.data() + old, room, &produced);
    // Cut back to what was really written before the error check, so the queue never keeps
    // unwritten frames.
    pending_.resize(old + produced * channels);
    if (error)
      throw AudioError(AudioError::Kind::conversionFailed, std::string("Resampling failed: ") + error);
    boundOutput(old, produced);
    // Without progress on either side this loop would never finish.
    if (consumed == 0 && produced == 0) {
      throw AudioError(AudioError::Kind::conversionFailed, "Resampling failed: the resampler took no input");
    }
    in += consumed * channels;
    remaining -= consumed;
  }
}

// Runs once the input has ended. A null input tells soxr that no more will come, and it then gives
// up its held-back frames block by block until it returns none or the duration limit is reached.
void PcmConverter::drainResampler() {
  if (!resampler_) return;
  const std::size_t channels = static_cast<std::size_t>(output_.channelCount);
  constexpr std::size_t kBlock = 4096;
  std::size_t produced = 0;
  do {
    const std::size_t old = pending_.size();
    pending_.resize(old + kBlock * channels);
    const soxr_error_t error =
        soxr_process(resampler_->soxr, nullptr, 0, nullptr, pending_.data() + old, kBlock, &produced);
    pending_.resize(old + produced * channels);
    if (error)
      throw AudioError(AudioError::Kind::conversionFailed, std::string("Resampling failed: ") + error);
    // What the filter still holds past the input's duration is dropped, not drained.
    if (boundOutput(old, produced) < produced) break;
  } while (produced > 0);
}

std::size_t PcmConverter::boundOutput(std::size_t old, std::size_t produced) {
  const std::size_t channels = static_cast<std::size_t>(output_.channelCount);
  // The limit covers the whole stream, not one call. With 1000 frames accepted at ratio 1/3 the
  // total is 333; if 330 were kept earlier and 10 have just arrived, 3 stay and 7 are cut off the
  // queue's end. Only kept frames are counted.
  const double allowed = std::max(0.0, std::round(acceptedFrames_ * resampler_->ratio) - producedFrames_);
  const std::size_t kept = std::min(produced, static_cast<std::size_t>(allowed));
  pending_.resize(old + kept * channels);
  producedFrames_ += static_cast<double>(kept);
  return kept;
}

// Moves as many whole frames as both sides allow, writing from frame `at`, and returns the new
// fill position. With 800 stereo frames queued and room for 500, it copies 500 and advances the
// head by 1000 samples.
std::size_t PcmConverter::deliver(PcmBuffer& output, std::size_t at) {
  const std::size_t channels = static_cast<std::size_t>(output_.channelCount);
  const std::size_t available = (pending_.size() - pendingHead_) / channels;
  const std::size_t frames = std::min(available, output.frameCapacity() - at);
  if (frames == 0) return at;
  const float* source = pending_.data() + pendingHead_;
  // A single channel is laid out the same either way, so mono takes the interleaved path.
  const bool planar = !output_.interleaved && channels > 1;
  if (output_.sampleFormat == SampleFormat::float32) {
    if (!planar) {
      std::copy(source, source + frames * channels, output.mutableFloatSamples(0).data() + at * channels);
    } else {
      for (std::size_t c = 0; c < channels; ++c) {
        float* plane = output.mutableFloatSamples(static_cast<int>(c)).data() + at;
        for (std::size_t i = 0; i < frames; ++i) plane[i] = source[i * channels + c];
      }
    }
  } else {
    // Interleaved output has one block, so the loop runs once and the inner loop covers all
    // channels.
    for (std::size_t c = 0; c < (planar ? channels : 1); ++c) {
      std::int16_t* plane = output.mutableInt16Samples(static_cast<int>(c)).data();
      if (planar) {
        for (std::size_t i = 0; i < frames; ++i) plane[at + i] = toInt16(source[i * channels + c]);
      } else {
        for (std::size_t i = 0; i < frames * channels; ++i) plane[at * channels + i] = toInt16(source[i]);
      }
    }
  }
  pendingHead_ += frames * channels;
  return at + frames;
}

}  // namespace platform
