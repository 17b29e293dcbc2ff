// Converts a stream of PCM buffers from one format to another: sample format, channel
// count (to mono by averaging, or unchanged) and sample rate (libsoxr).
//
// Driving contract: `convert` fills one output buffer, asking `input` for more audio
// whenever it needs some. The input function either hands over a buffer in the input
// format (valid until it is called again), says that no data is ready now, or says the
// stream has ended. After the end, the resampler's held-back tail is drained into later
// outputs; `endOfStream` comes back once the last frame has been delivered (possibly
// together with frames). A caller that hands its whole input once and then reports the
// end gets every output frame by calling `convert` until `endOfStream`.
//
// Resampling N frames yields round(N × outRate / inRate) frames in total (a converter
// that sees the end of stream emits exactly that many, latency removed), and never more:
// the output is bounded by the input's duration, whatever the resampler's filter holds.
//
// Not thread-safe: one stream per converter, one caller at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace platform {

class PcmConverter {
 public:
  enum class InputStatus { haveData, noDataNow, endOfStream };
  enum class OutputStatus {
    haveData,     // the output is full; more may follow
    inputRanDry,  // the input had nothing now; the output holds what was ready
    endOfStream,  // every frame has been delivered; nothing more will come
  };
  // Sets `buffer` to the next input (in the input format) when it returns haveData.
  using InputFunction = std::function<InputStatus(const PcmBuffer*& buffer)>;

  // Resampling quality. `high` holds back less audio, which a live stream needs (its
  // output follows the input closely); `veryHigh` suits whole files converted at once.
  enum class Quality { high, veryHigh };

  // Throws AudioError: invalidFormat for an invalid format, unsupportedConversion when the
  // output has another channel count than 1 or the input's.
  PcmConverter(const AudioFormat& input, const AudioFormat& output, Quality quality = Quality::high);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  const AudioFormat& inputFormat() const { return input_; }
  const AudioFormat& outputFormat() const { return output_; }

  // Fills `output` (which must be in the output format) from frame 0 up to its capacity and
  // sets its frame length. Throws AudioError(unsupportedConversion) for a buffer of
  // another format, AudioError(conversionFailed) when the resampler fails; exceptions of
  // `input` pass through.
  OutputStatus convert(PcmBuffer& output, const InputFunction& input);

  // Forgets buffered audio and the end of stream, ready for a new stream.
  void reset();

 private:
  struct Resampler;

  void accept(const PcmBuffer& buffer);
  void drainResampler();
  // Keeps at most what the input accepted so far may yield of the `produced` frames just
  // appended to `pending_` at `old`; returns how many it kept.
  std::size_t boundOutput(std::size_t old, std::size_t produced);
  std::size_t deliver(PcmBuffer& output, std::size_t at);

  AudioFormat input_;
  AudioFormat output_;
  std::unique_ptr<Resampler> resampler_;  // absent when the rates are equal
  std::vector<float> mapped_;             // input after channel mapping, interleaved
  std::vector<float> pending_;            // converted frames not yet delivered, interleaved
  std::size_t pendingHead_ = 0;           // first undelivered sample in `pending_`
  double acceptedFrames_ = 0;             // input frames handed to the resampler since the start
  double producedFrames_ = 0;             // frames it gave back, never above the input's duration
  bool inputEnded_ = false;
};

}  // namespace platform
