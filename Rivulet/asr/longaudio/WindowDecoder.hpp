// What the long-audio driver needs of a recognizer: one window of samples decoded from a
// fresh decoder state into tokens, workers that share its models, the facts and settings
// that shape the chunking, and the final text and timings of a token list. The driver
// knows recognizers only through this interface; a recognizer provides an implementation.
//
// Thread-safety: decodeWindow on one object runs one call at a time (the driver gives
// every worker its own object); the const operations may run concurrently with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/core/Language.hpp"

namespace rivulet {

// What every window of one long-audio run is decoded with.
struct WindowDecodingContext {
  // Windows are padded with zeros to this many samples.
  std::int64_t maxModelSamples = ASRConstants::maxModelSamples;
  // The language hint; none lets the model choose.
  std::optional<Language> language{};
  // Stops the decoding with CancellationError once requested.
  std::stop_token stop{};
};

// What the model behind a decoder means for the chunking.
struct WindowDecoderFacts {
  // Chunks after the first read a short stretch of earlier audio as mel context.
  bool melChunkContext = true;
  // Without mel context, chunk starts move into nearby pauses, may take a warm-up prefix
  // and may go through dual-decode arbitration (the version-3 model).
  bool pauseAlignedChunks = false;
  // Decoding stops where the trailing silence begins.
  bool stopsAtSpeechEnd = false;
  // Samples per second of the audio handed to the decoder.
  std::int64_t sampleRate = ASRConstants::sampleRate;
};

// How the recognizer behind a decoder wants long audio decoded.
struct LongAudioSettings {
  // The most chunks decoded side by side; at least 1. The driver decodes fewer, on more
  // threads each, when that is faster on the cores free (WindowParallelism).
  std::int64_t chunkConcurrency = 1;
  // The most operator threads one chunk's model calls use.
  int threadsPerCall = 4;
  // The most the one window a run decodes itself takes (the one left after a dictation's
  // release, which the user waits for), on the free cores that windows still finishing
  // elsewhere leave: as many of them beyond threadsPerCall. 0 keeps it to threadsPerCall.
  int loneWindowThreads = 0;
  // The cores to share out between the chunks; 0 reads how many the machine leaves free
  // when the run starts.
  int freeCores = 0;
  // Probe three chunk layouts first and keep the best (with pause-aligned chunks only).
  bool dualDecodeArbitration = false;
  // Decode again the long stretches between tokens that hold speech.
  bool seamGapRepair = true;
  // The shortest stretch the repair looks at.
  double seamGapRepairMinGapSeconds = 1.5;
};

class WindowDecoder {
 public:
  virtual ~WindowDecoder() = default;

  virtual WindowDecoderFacts facts() const = 0;
  virtual LongAudioSettings longAudioSettings() const = 0;

  // A decoder of its own that shares this one's models, for another worker; null when
  // there are no models to share.
  virtual std::unique_ptr<WindowDecoder> makeWorkerClone() const = 0;

  // `samples` (the window's real audio) padded with zeros to context.maxModelSamples and
  // decoded from a new, reset decoder state; `actualAudioFrames` bounds the decoding and
  // `window` places it on the stream's frame line. Returns the tokens in order (empty when
  // there are none or the encoder reported no frames), every duration 0 when the
  // durations do not match the tokens in number; none when the token, timestamp and
  // confidence lists disagree in length. Throws the decoding's errors.
  virtual std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                              std::int64_t actualAudioFrames,
                                                              const TdtWindowOptions& window,
                                                              const WindowDecodingContext& context) = 0;

  // Whether decodeWindow would answer the window that reads `readCount` samples of `source`
  // from `readStart` at once, without decoding it (a memo of windows decoded early holds
  // it): the driver shares the cores out between the others. Reads nothing by default.
  virtual bool holdsWindow(const AudioSampleSource& /*source*/, std::int64_t /*readStart*/,
                           std::int64_t /*readCount*/, std::int64_t /*actualAudioFrames*/,
                           const TdtWindowOptions& /*window*/,
                           const WindowDecodingContext& /*context*/) const {
    return false;
  }

  // Whether decodeWindow would wait for the window rather than decode it: another thread
  // is decoding it (an early window still in progress) and files it where this decoder
  // looks. Reads nothing by default.
  virtual bool awaitsWindow(const AudioSampleSource& /*source*/, std::int64_t /*readStart*/,
                            std::int64_t /*readCount*/, std::int64_t /*actualAudioFrames*/,
                            const TdtWindowOptions& /*window*/,
                            const WindowDecodingContext& /*context*/) const {
    return false;
  }
  // The operator threads those other threads decode with now: cores the driver does not
  // share out. 0 by default.
  virtual int threadsDecodingElsewhere() const { return 0; }

  // The vocabulary as one snapshot (empty without one).
  virtual std::shared_ptr<const Vocabulary> vocabulary() const = 0;

  // The text, token timings and confidence of `tokens`; the other fields stay at their
  // defaults.
  virtual ASRResult transcriptOf(const std::vector<FrameToken>& tokens) const = 0;
};

}  // namespace rivulet
