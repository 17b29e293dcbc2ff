// The sliding-window streaming recognizer: turns a live stream of PCM buffers into text
// while the user speaks. An inner AsrManager decodes one fixed-size window (left context,
// centre, right context, zero-padded to the model's 240000 samples) at a time; this object
// decides which audio goes into each window (SlidingWindowSampleBuffer), carries the
// decoder state from window to window, removes the tokens consecutive windows both saw
// (SlidingWindowTokenHistory), keeps a confirmed and a volatile transcript
// (SlidingWindowTranscript) and publishes one update per decoded window. With vocabulary
// boosting configured, the text of each confirmed window is rescored against the user's
// terms from that window's audio before it enters the transcript and the update.
//
// Windows are decoded on a recognition thread of the manager's own, started by
// startStreaming and fed through an unbounded input queue; streamAudio only queues. Each
// window decodes on a private copy of the decoder state, which replaces the stored state
// only when the window succeeds, so a failed or cancelled window leaves it as it was.
//
// With Pacing::keepUp (the live preview's choice) a recognizer that falls behind the
// incoming audio decodes every complete window that waits as one wider window (the model
// runs on 240000 samples either way), so it never lags further and further; when more
// waits than one model input holds, the oldest windows are skipped.
//
// Thread-safe: every operation may be called from any thread; state is kept under one
// mutex that is never held while a window runs through the models.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/asr/TranscriptRescorer.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowSampleBuffer.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTokenHistory.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTranscript.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTranscriptionUpdate.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioSource.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/AsyncStream.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class SlidingWindowAsrManager {
 public:
  using UpdateStream = AsyncStream<SlidingWindowTranscriptionUpdate>;
  // decodeEveryWindow decodes every window in turn however late; keepUp skips stale ones.
  enum class Pacing { decodeEveryWindow, keepUp };

  // An idle recognizer; nothing is loaded and no thread runs. Never throws.
  explicit SlidingWindowAsrManager(SlidingWindowAsrConfig config = SlidingWindowAsrConfig::defaultConfig(),
                                   Pacing pacing = Pacing::decodeEveryWindow);
  // Cancels the stream and waits for the recognition thread to end.
  ~SlidingWindowAsrManager();
  SlidingWindowAsrManager(const SlidingWindowAsrManager&) = delete;
  SlidingWindowAsrManager& operator=(const SlidingWindowAsrManager&) = delete;

  // Downloads the v3 set (int8 encoder) into `directory` (default: the package's models
  // folder) when missing, loads it and continues as loadModels(models). Throws the
  // download's and load's errors.
  void loadModels(const std::optional<std::filesystem::path>& directory,
                  const AsrModels::ProgressHandler& progress = {}, std::stop_token stop = {});
  // Builds a new inner recognizer with config.asrConfig() over `models` (shared, nothing
  // is read or compiled) and replaces any earlier one.
  void loadModels(const AsrModels& models);

  // Rescores every window confirmed from now on with `rescorer` (a vocabulary boosting
  // session), replacing an earlier one. The caller builds it first, so a failed build
  // leaves the one before in place.
  void configureVocabularyBoosting(std::shared_ptr<const TranscriptRescorer> rescorer);

  // Validates the configuration (SlidingWindowAsrError::invalidConfiguration), requires an
  // inner recognizer (ASRError::notInitialized), stores the source, starts from a fresh
  // decoder state with no tokens and starts the recognition thread. A second call while a
  // thread already drains the input keeps that thread: one input has one reader.
  void startStreaming(AudioSource source);
  // Queues one buffer of any format and returns at once; dropped after finish or cancel.
  void streamAudio(platform::PcmBuffer buffer);
  // A new update stream that receives every later update. The stream handed out before
  // is finished, so its reader sees the end instead of waiting forever; the current one
  // ends with the recognition thread or with cancel().
  UpdateStream transcriptionUpdates();

  // Ends the input, waits until the queued audio and the tail are decoded, and returns
  // the text of every token the stream produced (with vocabulary boosting, the confirmed
  // and volatile transcripts, which hold the rescored text). Throws the last window's
  // SlidingWindowAsrError::modelProcessingFailed when no window succeeded and at least
  // one failed. A second call returns the text again.
  std::string finish();
  // Forgets the stream's audio, tokens, transcripts and counters; the input and the
  // update stream stay open, and later audio is windowed from sample 0 again.
  void reset();
  // Ends the input, stops the recognition thread at its next check (a window in the
  // models ends with a cancellation that is dropped) and finishes the update stream.
  void cancel();
  // cancel(), then releases the inner recognizer; startStreaming then needs loadModels.
  void cleanup();

  std::string volatileTranscript() const;
  std::string confirmedTranscript() const;
  AudioSource source() const;
  // Windows decoded, failed, and skipped to keep up, since the stream started or reset.
  std::int64_t processedWindowCount() const;
  std::int64_t failedWindowCount() const;
  std::int64_t skippedWindowCount() const;

  // Frames moved by windowStartSample / 1280 (truncated toward zero) frames.
  static std::vector<std::int64_t> applyGlobalFrameOffset(const std::vector<std::int64_t>& frames,
                                                          std::int64_t windowStartSample);

 private:
  using Window = SlidingWindowSampleBuffer::Window;

  void run(std::stop_token stop);
  void appendSamplesAndProcess(std::vector<float> samples, const std::stop_token& stop);
  void flushRemaining(const std::stop_token& stop);
  void processWindow(const Window& window, const std::stop_token& stop);
  // What a decoded window adds, before it enters the transcript.
  struct WindowText {
    std::string text;
    float confidence = 0;
    bool confirmed = false;
    double receivedSeconds = 0;
    std::vector<std::int64_t> tokens;
    std::vector<TokenTiming> timings;
  };
  WindowText commitWindow(const Window& window, const AsrManager& inner, const TdtHypothesis& hypothesis,
                          TdtDecoderState decoded, std::chrono::steady_clock::time_point started)
      QUEDRA_REQUIRES(mutex_);
  void publishWindow(WindowText window) QUEDRA_REQUIRES(mutex_);
  void attemptErrorRecovery(std::exception_ptr error) QUEDRA_REQUIRES(mutex_);
  void resetDecoderForRecovery() QUEDRA_REQUIRES(mutex_);
  void endInput();

  AppLogger logger_;
  AudioConverter audioConverter_;
  const SlidingWindowAsrConfig config_;
  const Pacing pacing_;

  mutable platform::Mutex mutex_;
  std::condition_variable_any inputChanged_;
  std::deque<platform::PcmBuffer> input_ QUEDRA_GUARDED_BY(mutex_);
  bool inputEnded_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::optional<UpdateStream::Continuation> updateContinuation_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<AsrManager> asrManager_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const TranscriptRescorer> vocabularyBoosting_ QUEDRA_GUARDED_BY(mutex_);
  AudioSource audioSource_ QUEDRA_GUARDED_BY(mutex_) = AudioSource::microphone;
  std::optional<TdtDecoderState> decoderState_ QUEDRA_GUARDED_BY(mutex_);
  SlidingWindowTokenHistory tokenHistory_ QUEDRA_GUARDED_BY(mutex_);
  SlidingWindowSampleBuffer sampleBuffer_ QUEDRA_GUARDED_BY(mutex_);
  SlidingWindowTranscript transcript_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t processedChunks_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::int64_t failedWindowCount_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::optional<SlidingWindowAsrError> lastWindowError_ QUEDRA_GUARDED_BY(mutex_);
  std::exception_ptr taskError_ QUEDRA_GUARDED_BY(mutex_);
  // The running recognition thread's stop request, reachable without taskMutex_.
  std::optional<std::stop_source> taskStop_ QUEDRA_GUARDED_BY(mutex_);

  // Serializes starting and joining the recognition thread (finish may be called twice).
  platform::Mutex taskMutex_;
  std::jthread recognitionTask_ QUEDRA_GUARDED_BY(taskMutex_);
};

}  // namespace rivulet
