// The transcription of one array of 16 kHz mono samples: windows of at most 30 s within the
// seek clips of the options, each padded, turned into log-mel features, encoded, decoded
// with temperature fallback, cut into segments (with word timings on request), reported
// and collected into one result.
//
// Built from the stages for every transcription; the stages are shared and never replaced.
// One run at a time may use a task; several tasks may run at once over the same stages.
// Derived tasks act on every window through windowPreprocess and windowPostProcess.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/results/Progress.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"
#include "Susurra/results/TranscriptionResult.hpp"
#include "Susurra/seeking/SegmentSeeking.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "Susurra/transcription/TemperatureFallback.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class TranscribeTask {
 public:
  // `progress` and `audioProcessor` may be null: a new one is made.
  TranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                 std::shared_ptr<AudioProcessor> audioProcessor, std::shared_ptr<AudioEncoding> audioEncoder,
                 std::shared_ptr<FeatureExtracting> featureExtractor,
                 std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
                 std::shared_ptr<const WhisperTokenizer> tokenizer);
  virtual ~TranscribeTask() = default;
  TranscribeTask(const TranscribeTask&) = delete;
  TranscribeTask& operator=(const TranscribeTask&) = delete;

  std::shared_ptr<const WhisperTokenizer> tokenizer() const { return tokenizer_; }
  // May be set or cleared at any time, from any thread; each window reads it when it reports.
  SegmentDiscoveryCallback segmentDiscoveryCallback() const;
  void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback);

  // A copy of the running timings; they carry over from one run to the next.
  TranscriptionTimings timings() const;
  const std::shared_ptr<Progress>& progress() const { return progress_; }

  // Transcribes `audioArray` (default options when none). Throws WhisperError
  // (transcriptionFailed) "Audio samples are nil", "Mel output is nil" or "Encoder output is
  // nil", the stages' and decoder's errors unchanged, and platform::CancellationError when
  // `stop` is requested (checked before the mel, encoder and decoder of every window). On a
  // failure nothing is returned; progress and timings keep what they reached.
  virtual std::shared_ptr<TranscriptionResult> run(
      std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions = std::nullopt,
      const TranscriptionCallback& callback = {}, std::stop_token stop = {});

  // Called with every window's padded samples before its features are computed.
  virtual void windowPreprocess(const platform::MultiArray& audioSamples, std::int64_t seek,
                                std::int64_t segmentSize);
  // The segments of a window to keep; the task's own version keeps them all.
  virtual std::vector<TranscriptionSegment> windowPostProcess(
      std::int64_t seek, std::int64_t segmentSize, std::vector<TranscriptionSegment> originalSegments);

  // The result of all tokens below the special ones, decoded at once and trimmed, with the
  // language ("en" when none) and the segments.
  virtual std::shared_ptr<TranscriptionResult> finalizeTranscriptionResult(
      const std::vector<std::int64_t>& tokens, std::vector<TranscriptionSegment> segments,
      const std::optional<std::string>& language, const TranscriptionTimings& timings);

 protected:
  // Decodes one window at the temperatures of the fallback ladder until a result needs no
  // fallback or the ladder is used up; detects the language before each attempt when the
  // options ask for it. `decoderInputs` and `detectedLanguage` are updated in place. The
  // task's own version is TemperatureFallback's, adding to the task's timings.
  virtual DecodingResult decodeWithFallback(const platform::MultiArray& encoderSegment,
                                            const DecodingOptions& decodingOptions,
                                            std::shared_ptr<DecodingInputsType>& decoderInputs,
                                            std::optional<std::string>& detectedLanguage,
                                            const TranscriptionCallback& callback, std::stop_token stop);

  std::shared_ptr<TextDecoding> textDecoder() const { return textDecoder_; }

 private:
  struct RunState;
  void decodeWindow(RunState& state, std::int64_t clipStart, std::int64_t clipEnd, std::int64_t progressBase,
                    std::int64_t windowSamples);
  // Adds the time since `start` to one stage's `seconds` and one run to its `runs`.
  void countStage(double TranscriptionTimings::*seconds, double TranscriptionTimings::*runs, double start);

  mutable platform::Mutex timingsMutex_;
  TranscriptionTimings timings_ QUEDRA_GUARDED_BY(timingsMutex_);
  std::shared_ptr<Progress> progress_;
  std::shared_ptr<AudioEncoding> audioEncoder_;
  std::shared_ptr<FeatureExtracting> featureExtractor_;
  std::shared_ptr<SegmentSeeking> segmentSeeker_;
  std::shared_ptr<TextDecoding> textDecoder_;
  std::shared_ptr<AudioProcessor> audioProcessor_;
  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  mutable platform::Mutex callbackMutex_;
  SegmentDiscoveryCallback segmentDiscoveryCallback_ QUEDRA_GUARDED_BY(callbackMutex_);
  TemperatureFallback fallback_;  // adds to timings_ under timingsMutex_
};

}  // namespace susurra
