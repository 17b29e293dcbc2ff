/*
 * Recognizes a live audio stream window by window on a thread of its own. streamAudio queues
 * buffers; run converts them to samples, sampleBuffer_ cuts these into windows, and processWindow
 * decodes each one, commits its tokens and publishes its text. Models must be loaded before
 * startStreaming, and finish ends the input, waits for the thread and returns the text. taskMutex_
 * guards the thread object and mutex_ the state shared with callers; where both are needed,
 * taskMutex_ is taken first. Model calls run without mutex_, so callers are not held up by
 * decoding.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"

#include <charconv>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// Every window is zero-padded to the model's fixed input.
constexpr std::int64_t kMaxModelSamples = 240000;

// The "n" in the search set keeps "nan" and "inf" from gaining a ".0"; 11 becomes "11.0".
std::string seconds(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string result(text, error == std::errc() ? end : text);
  if (result.find_first_of(".en") == std::string::npos) result += ".0";
  return result;
}

// A state of its own: copies of a TdtDecoderState share the LSTM arrays, which decoding
// writes in place, so a window that fails halfway would otherwise leave the stored state
// half-updated.
TdtDecoderState independentCopy(const TdtDecoderState& state) {
  TdtDecoderState copy = state;
  copy.hiddenState = state.hiddenState.copy();
  copy.cellState = state.cellState.copy();
  if (state.predictorOutput) copy.predictorOutput = state.predictorOutput->copy();
  return copy;
}

// Timings on the stream's time line moved onto the window's own, where the keyword model
// places its frames.
std::vector<TokenTiming> windowTimings(std::vector<TokenTiming> timings, std::int64_t windowStartSample) {
  // A window starting at sample 176000 has an offset of 11.0 seconds, so a token at 12.5 on the
  // stream moves to 1.5 in the window.
  const double offset = static_cast<double>(windowStartSample) / 16000.0;
  for (TokenTiming& timing : timings) {
    timing.startTime -= offset;
    timing.endTime -= offset;
  }
  return timings;
}

}  // namespace

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config, Pacing pacing)
    : logger_("SlidingWindowASR"),
      config_(std::move(config)),
      pacing_(pacing),
      sampleBuffer_(slidingWindowSamples(config_.chunkSeconds),
                    slidingWindowSamples(config_.leftContextSeconds),
                    slidingWindowSamples(config_.rightContextSeconds), pacing == Pacing::keepUp) {
  logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" + seconds(config_.chunkSeconds) +
               "s left=" + seconds(config_.leftContextSeconds) +
               "s right=" + seconds(config_.rightContextSeconds) + "s");
}

SlidingWindowAsrManager::~SlidingWindowAsrManager() {
  // The recognition thread works on this object: it cannot outlive it.
  cancel();
  // The join happens without mutex_, which the thread still needs on its way out of run. Holding
  // it here would deadlock.
  platform::MutexLock task(taskMutex_);
  if (recognitionTask_.joinable()) recognitionTask_.join();
}

void SlidingWindowAsrManager::loadModels(const std::optional<std::filesystem::path>& directory,
                                         const AsrModels::ProgressHandler& progress, std::stop_token stop) {
  logger_.info("Loading ASR models...");
  // Version and precision must match those given to load below, or load would look for other files
  // than the ones fetched.
  const std::filesystem::path folder = AsrModels::download(directory, false, AsrModelVersion::v3,
                                                           ParakeetEncoderPrecision::int8, progress, stop);
  loadModels(AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                             std::nullopt, progress, stop));
}

void SlidingWindowAsrManager::loadModels(const AsrModels& models) {
  logger_.info("Loading SlidingWindowAsrManager with provided models");
  auto inner = std::make_shared<AsrManager>(config_.asrConfig());
  {
    // The lock covers only the swap, so other methods are not blocked while the models load. A
    // window being decoded keeps its own reference to the manager it started with.
    platform::MutexLock lock(mutex_);
    asrManager_ = inner;
  }
  inner->loadModels(models);
  logger_.info("SlidingWindowAsrManager loaded successfully");
}

void SlidingWindowAsrManager::configureVocabularyBoosting(
    std::shared_ptr<const TranscriptRescorer> rescorer) {
  // A null rescorer changes nothing; it does not switch off boosting that is already configured.
  if (!rescorer) return;
  // Read before the pointer is moved away, because the log line below still needs the count.
  const std::int64_t terms = rescorer->termCount();
  {
    platform::MutexLock lock(mutex_);
    vocabularyBoosting_ = std::move(rescorer);
  }
  logger_.info("Vocabulary boosting configured with " + std::to_string(terms) +
               " terms (isLargeVocab: " + (terms > 10 ? "true" : "false") + ")");
}

void SlidingWindowAsrManager::startStreaming(AudioSource source) {
  // Checked before any lock or change of state, so a bad configuration throws and leaves the
  // manager as it was.
  config_.validate();
  platform::MutexLock task(taskMutex_);
  {
    platform::MutexLock lock(mutex_);
    if (!asrManager_) throw ASRError::notInitialized();
    logger_.info(std::string("Starting sliding-window ASR engine for source: ") + audioSourceName(source) +
                 "...");
    audioSource_ = source;
    // The state is sized for the loaded model's decoder layers, which is why a manager has to
    // exist by now.
    decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
    tokenHistory_.clear();
    failedWindowCount_ = 0;
    sampleBuffer_.resetSkippedWindowCount();
    lastWindowError_.reset();
    // The per-stream state above is renewed even when a thread exists. A second thread must not
    // start, as both would take from the same queue and buffer.
    if (recognitionTask_.joinable()) {
      logger_.info("Recognition task already running; it goes on reading the input");
      return;
    }
  }
  // Started after mutex_ is released, since the new thread takes that lock itself. taskMutex_ is
  // still held, so two callers cannot both start one.
  recognitionTask_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
  {
    platform::MutexLock lock(mutex_);
    // Kept under mutex_ so that cancel can request a stop without taskMutex_. finish holds
    // taskMutex_ for as long as it joins, and a cancel that needed it would have to wait for the
    // work it wants to stop.
    taskStop_ = recognitionTask_.get_stop_source();
  }
  logger_.info("Sliding-window ASR engine started successfully");
}

void SlidingWindowAsrManager::streamAudio(platform::PcmBuffer buffer) {
  {
    platform::MutexLock lock(mutex_);
    // Audio that arrives after the end of input is dropped silently.
    if (inputEnded_) return;
    input_.push_back(std::move(buffer));
  }
  // Notified after unlocking, so the woken thread does not run straight into a held lock.
  inputChanged_.notify_all();
}

SlidingWindowAsrManager::UpdateStream SlidingWindowAsrManager::transcriptionUpdates() {
  auto [stream, continuation] = UpdateStream::make();
  platform::MutexLock lock(mutex_);
  // Only one reader gets updates; the one before learns that its stream has ended.
  if (updateContinuation_) updateContinuation_->finish();
  // Updates are not stored up here: the reader sees windows published from now on, and a window
  // published without a reader reaches only the transcripts.
  updateContinuation_ = continuation;
  return stream;
}

void SlidingWindowAsrManager::endInput() {
  {
    platform::MutexLock lock(mutex_);
    // Buffers already queued are still processed, because run leaves its loop only once the queue
    // is empty.
    inputEnded_ = true;
  }
  inputChanged_.notify_all();
}

std::string SlidingWindowAsrManager::finish() {
  logger_.info("Finishing sliding-window ASR...");
  endInput();
  {
    platform::MutexLock task(taskMutex_);
    // Waits until the queue and the tail windows are worked off. mutex_ is not held, as the thread
    // needs it for each window.
    if (recognitionTask_.joinable()) recognitionTask_.join();
  }
  platform::MutexLock lock(mutex_);
  // An exception that ended the thread takes precedence over failures of single windows.
  if (taskError_) {
    logger_.error("Recognition task failed: " + describeError(taskError_));
    std::rethrow_exception(taskError_);
  }
  // Thrown only if no window succeeded. With 3 failed and none processed the last error is thrown;
  // with 3 failed and 1 processed the text is returned after a warning.
  if (processedChunks_ == 0 && lastWindowError_) {
    logger_.error(
        "All " + std::to_string(failedWindowCount_) +
        " window(s) failed to process; throwing last error instead of returning an empty transcript");
    throw *lastWindowError_;
  }
  if (failedWindowCount_ > 0)
    logger_.warning(std::to_string(failedWindowCount_) +
                    " window(s) failed during streaming; transcript may be missing segments");
  // Built from every token, not from the transcripts: an unconfirmed window's text leaves
  // the transcripts when the next window replaces it, but its tokens stay accumulated.
  // With boosting the transcripts carry the rescored text, which the tokens do not.
  std::string text;
  // The joined transcripts also serve when there are no tokens, or when cleanup has taken away the
  // manager that turns tokens into text.
  if (!vocabularyBoosting_ && !tokenHistory_.empty() && asrManager_) {
    text = asrManager_->convertTokensToText(tokenHistory_.tokens());
  } else {
    text = transcript_.joined();
  }
  logger_.info("Final transcription: " + std::to_string(text.size()) + " characters");
  return text;
}

void SlidingWindowAsrManager::reset() {
  // Clears results and decoding state only. The thread, the queued buffers, the end-of-input flag
  // and the rescorer are left alone.
  platform::MutexLock lock(mutex_);
  transcript_.clear();
  processedChunks_ = 0;
  failedWindowCount_ = 0;
  lastWindowError_.reset();
  sampleBuffer_.clear();
  if (asrManager_) decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
  tokenHistory_.clear();
  logger_.info(std::string("SlidingWindowAsrManager reset for source: ") + audioSourceName(audioSource_));
}

void SlidingWindowAsrManager::cancel() {
  // Comes first because the wait in run watches the queue and this flag, not the stop token; a
  // stop request alone would not wake it.
  endInput();
  {
    platform::MutexLock lock(mutex_);
    // Empty until a stream has started. The request does not wait for the thread; the join is left
    // to finish or the destructor.
    if (taskStop_) taskStop_->request_stop();
    if (updateContinuation_) updateContinuation_->finish();
  }
  logger_.info("SlidingWindowAsrManager cancelled");
}

void SlidingWindowAsrManager::cleanup() {
  cancel();
  std::shared_ptr<AsrManager> inner;
  {
    platform::MutexLock lock(mutex_);
    // Taken out under the lock and cleaned up outside it. From here on processWindow finds no
    // manager and drops its window.
    inner = std::move(asrManager_);
  }
  if (inner) inner->cleanup();
  logger_.info("SlidingWindowAsrManager resources cleaned up");
}

std::string SlidingWindowAsrManager::volatileTranscript() const {
  // The accessors lock because the recognition thread changes these values while callers read
  // them.
  platform::MutexLock lock(mutex_);
  return transcript_.volatileText();
}

std::string SlidingWindowAsrManager::confirmedTranscript() const {
  platform::MutexLock lock(mutex_);
  return transcript_.confirmedText();
}

AudioSource SlidingWindowAsrManager::source() const {
  platform::MutexLock lock(mutex_);
  return audioSource_;
}

std::int64_t SlidingWindowAsrManager::processedWindowCount() const {
  platform::MutexLock lock(mutex_);
  // Counts windows whose result was committed; failed ones are counted separately.
  return processedChunks_;
}

std::int64_t SlidingWindowAsrManager::failedWindowCount() const {
  platform::MutexLock lock(mutex_);
  return failedWindowCount_;
}

std::int64_t SlidingWindowAsrManager::skippedWindowCount() const {
  platform::MutexLock lock(mutex_);
  return sampleBuffer_.skippedWindowCount();
}

std::vector<std::int64_t> SlidingWindowAsrManager::applyGlobalFrameOffset(
    const std::vector<std::int64_t>& frames, std::int64_t windowStartSample) {
  // Integer division rounds down to whole frames: a window starting at sample 176000 gives 176000
  // / 1280 = 137, so its frame 10 becomes frame 147 of the stream.
  const std::int64_t offset = windowStartSample / 1280;
  if (frames.empty() || offset == 0) return frames;
  std::vector<std::int64_t> moved = frames;
  for (std::int64_t& frame : moved) frame += offset;
  return moved;
}

void SlidingWindowAsrManager::run(std::stop_token stop) {
  logger_.info("Recognition task started, waiting for audio...");
  try {
    while (true) {
      // Its operator threads would slow other threads' model calls while it waits for audio.
      platform::releaseOperatorThreads();
      std::deque<platform::PcmBuffer> taken;
      {
        platform::MutexLock lock(mutex_);
        inputChanged_.wait(mutex_, [&]() QUEDRA_REQUIRES(mutex_) { return !input_.empty() || inputEnded_; });
        // The wait ends with an empty queue only after the end of input, so this is the normal way
        // out of the loop.
        if (input_.empty()) break;
        // Everything queued at once: a recognizer that fell behind sees its whole backlog.
        taken.swap(input_);
      }
      std::vector<float> samples;
      for (const platform::PcmBuffer& buffer : taken) {
        try {
          std::vector<float> converted = audioConverter_.resampleBuffer(buffer);
          // When keeping up, all converted buffers are collected and appended once, so the sample
          // buffer sees the full backlog before it cuts a window. Otherwise each buffer is worked
          // through before the next one is converted.
          if (pacing_ == Pacing::keepUp) {
            samples.insert(samples.end(), converted.begin(), converted.end());
          } else {
            appendSamplesAndProcess(std::move(converted), stop);
          }
        } catch (const CancellationError&) {
          // Passed on to the outer handler; the general handler below would otherwise treat a
          // cancellation as a bad buffer.
          throw;
        } catch (const std::exception&) {
          // A failure after a stop request counts as the cancellation and is not reported as an
          // audio error.
          if (stop.stop_requested()) throw CancellationError();
          const SlidingWindowAsrError wrapped =
              SlidingWindowAsrError::audioBufferProcessingFailed(std::current_exception());
          logger_.error("Audio buffer processing error: " + wrapped.errorDescription());
          platform::MutexLock lock(mutex_);
          // Only this buffer is lost; the loop goes on with the next one.
          attemptErrorRecovery(std::make_exception_ptr(wrapped));
        }
      }
      if (!samples.empty()) appendSamplesAndProcess(std::move(samples), stop);
    }
    // Reached once the input has ended and the queue is drained, so what the sample buffer still
    // holds can be cut into tail windows.
    flushRemaining(stop);
    logger_.info("Recognition task completed");
  } catch (const CancellationError&) {
    // Cancelled while converting: the task ends at once, without the tail.
  } catch (...) {
    platform::MutexLock lock(mutex_);
    // An exception leaving a thread's function would terminate the process, so it is stored here
    // and finish rethrows it.
    taskError_ = std::current_exception();
  }
  // The input has ended: no window will follow, so the reader is not left waiting.
  platform::MutexLock lock(mutex_);
  if (updateContinuation_) updateContinuation_->finish();
}

void SlidingWindowAsrManager::appendSamplesAndProcess(std::vector<float> samples,
                                                      const std::stop_token& stop) {
  {
    platform::MutexLock lock(mutex_);
    sampleBuffer_.append(samples);
  }
  while (true) {
    std::optional<Window> window;
    {
      // Locked just long enough to cut one window, so streamAudio and the accessors get their turn
      // between windows.
      platform::MutexLock lock(mutex_);
      window = sampleBuffer_.nextWindow();
    }
    // No window means that more audio is needed; the samples wait in the buffer for the next
    // append.
    if (!window) return;
    // A failed window returns normally after being counted, so the loop continues with the one
    // after it.
    processWindow(*window, stop);
  }
}

void SlidingWindowAsrManager::flushRemaining(const std::stop_token& stop) {
  while (true) {
    std::optional<Window> window;
    {
      platform::MutexLock lock(mutex_);
      // Unlike nextWindow, this is called only after the end of input, when no further right
      // context will come.
      window = sampleBuffer_.nextTailWindow();
    }
    if (!window) return;
    processWindow(*window, stop);
  }
}

void SlidingWindowAsrManager::processWindow(const Window& window, const std::stop_token& stop) {
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<AsrManager> inner;
  std::optional<TdtDecoderState> working;
  TdtWindowOptions options;
  bool allowAlignment = false;
  {
    // Takes everything the decoding needs in one locked step, so a concurrent reset or cleanup
    // cannot change it halfway through.
    platform::MutexLock lock(mutex_);
    if (!decoderState_) {
      logger_.error("Decoder state not initialized");
      return;
    }
    if (!asrManager_) return;
    inner = asrManager_;
    // Decoding writes to this copy. It replaces the stored state only in commitWindow, so a failed
    // or cancelled window leaves the stored one whole.
    working = independentCopy(*decoderState_);
    // Frame alignment is allowed only while no token has been kept, which may cover several silent
    // windows and not just the first.
    allowAlignment = tokenHistory_.empty();
    options.isLastChunk = window.isLastChunk;
    // The last window may reach back over audio that is already transcribed, so it decodes from
    // time index 0 but emits only tokens after the history's floor. With no history there is
    // nothing to hold back.
    if (window.isLastChunk && !tokenHistory_.empty()) {
      options.emitTokensAfterGlobalFrame = tokenHistory_.emissionFloor(window.startSample);
      options.initialTimeIndexOverride = 0;
    }
  }
  auto [padded, alignedLength] = AsrManager::frameAlignedAudio(window.samples, allowAlignment);
  // Only grows the audio; the real lengths are passed separately below, so the padding is not
  // counted as speech.
  if (static_cast<std::int64_t>(padded.size()) < kMaxModelSamples)
    padded.resize(static_cast<std::size_t>(kMaxModelSamples), 0.0f);

  AsrManager::WindowResult decoded;
  try {
    // As a whole dictation's window: the front end gets the samples' own count, the
    // decoding the aligned length's frames.
    decoded = inner->executeMLInferenceWithTimings(padded, static_cast<std::int64_t>(window.samples.size()),
                                                   ASRConstants::calculateEncoderFrames(alignedLength),
                                                   *working, options, config_.language, stop);
  } catch (const CancellationError&) {
    // A cancelled window is neither counted as failed nor allowed to trigger recovery.
    return;
  } catch (const std::exception&) {
    if (stop.stop_requested()) return;
    const SlidingWindowAsrError wrapped =
        SlidingWindowAsrError::modelProcessingFailed(std::current_exception());
    platform::MutexLock lock(mutex_);
    ++failedWindowCount_;
    // finish throws this error if no window succeeds at all.
    lastWindowError_ = wrapped;
    logger_.error("Model processing error (window failure #" + std::to_string(failedWindowCount_) +
                  "): " + wrapped.errorDescription());
    attemptErrorRecovery(std::make_exception_ptr(wrapped));
    return;
  }
  // A stop requested during decoding discards the finished result, and the working state with it.
  if (stop.stop_requested()) return;
  WindowText added;
  std::shared_ptr<const TranscriptRescorer> boosting;
  {
    platform::MutexLock lock(mutex_);
    added = commitWindow(window, *inner, decoded.hypothesis, std::move(*working), started);
    // Only confirmed text is rescored; an unconfirmed window is published as decoded.
    if (added.confirmed) boosting = vocabularyBoosting_;
  }
  // Rescoring runs the keyword model, so it runs without the lock, on the window's own audio.
  if (boosting) {
    // The shifted timings are a copy, so the published ones stay on the stream's time line. An
    // empty result keeps the decoded text.
    if (auto rescored = boosting->rescoreTranscript(
            added.text, windowTimings(added.timings, window.startSample), window.samples))
      added.text = std::move(rescored->text);
  }
  platform::MutexLock lock(mutex_);
  publishWindow(std::move(added));
}

SlidingWindowAsrManager::WindowText SlidingWindowAsrManager::commitWindow(
    const Window& window, const AsrManager& inner, const TdtHypothesis& hypothesis, TdtDecoderState decoded,
    std::chrono::steady_clock::time_point started) {
  // Copied because removeSeen edits the three lists, which describe the same tokens position by
  // position.
  std::vector<std::int64_t> tokens = hypothesis.ySequence;
  std::vector<std::int64_t> frames = hypothesis.timestamps;
  std::vector<float> confidences = hypothesis.tokenConfidences;
  // Runs while the frames still count from the window's start, which is why the start sample is
  // passed along. Text, confidence and timings below then cover only the tokens that remain.
  tokenHistory_.removeSeen(tokens, frames, confidences, window.startSample, inner);
  decoderState_ = std::move(decoded);
  const std::vector<std::int64_t> globalFrames = applyGlobalFrameOffset(frames, window.startSample);

  const std::string text = inner.convertTokensToText(tokens);
  const bool isEmpty = platform::unicode::trimWhitespace(text).empty();
  const float confidence =
      inner.calculateConfidence(static_cast<std::int64_t>(tokens.size()), isEmpty, confidences);
  const double processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<TokenTiming> timings = inner.createTokenTimings(tokens, globalFrames, confidences, {});

  // Appended after the removal; the other way round, the window's tokens would be compared with
  // themselves.
  tokenHistory_.append(tokens, globalFrames);
  ++processedChunks_;
  logger_.debug("Chunk " + std::to_string(processedChunks_) + ": '" + text +
                "', time: " + fixedDecimals(processingTime, 3) + "s)");

  // A NaN confidence fails the comparison and never confirms.
  const double received = sampleBuffer_.receivedSeconds();
  // With the defaults 0.85 and 10.0, a confidence of 0.9 confirms after 13 seconds of audio but
  // not after 9.
  const bool confirmed =
      confidence >= config_.confirmationThreshold && received >= config_.minContextForConfirmation;
  return {text, confidence, confirmed, received, std::move(tokens), std::move(timings)};
}

void SlidingWindowAsrManager::publishWindow(WindowText window) {
  // Must come before the text is moved into the update below. The transcripts are kept even when
  // nobody reads updates.
  transcript_.update(window.text, window.confidence, window.confirmed, window.receivedSeconds,
                     config_.minContextForConfirmation);
  if (!updateContinuation_) return;
  // With boosting the text may be the rescored one, while token ids and timings remain the
  // decoder's.
  updateContinuation_->yield({.text = std::move(window.text),
                              .isConfirmed = window.confirmed,
                              .confidence = window.confidence,
                              .timestamp = std::chrono::system_clock::now(),
                              .tokenIds = std::move(window.tokens),
                              .tokenTimings = std::move(window.timings)});
}

void SlidingWindowAsrManager::attemptErrorRecovery(std::exception_ptr error) {
  logger_.warning("Attempting error recovery for: " + describeError(error));
  try {
    // Rethrowing is the way to get from an exception_ptr back to the error's type.
    std::rethrow_exception(error);
  } catch (const SlidingWindowAsrError& caught) {
    using Kind = SlidingWindowAsrError::Kind;
    // Only a model failure changes any state here; the other kinds are just logged. The switch has
    // no default, so a compiler can warn when a new kind is not handled.
    switch (caught.kind()) {
      case Kind::streamAlreadyExists:
        logger_.error("Stream already exists - cannot recover automatically");
        return;
      case Kind::audioBufferProcessingFailed:
        logger_.info("Recovering from audio buffer error");
        return;
      case Kind::audioConversionFailed:
        logger_.info("Recovering from audio conversion error");
        return;
      case Kind::modelProcessingFailed:
        logger_.info("Recovering from model processing error - resetting decoder state");
        resetDecoderForRecovery();
        return;
      case Kind::invalidConfiguration:
        logger_.error("Configuration error cannot be recovered automatically");
        return;
      case Kind::bufferOverflow:
        logger_.info("Buffer overflow handled automatically");
        return;
      case Kind::modelsNotLoaded:
        logger_.error("Models not loaded - cannot recover automatically");
        return;
    }
  } catch (...) {
    // An error of any other type could have come from anywhere, so it is treated like a model
    // failure.
    resetDecoderForRecovery();
  }
}

void SlidingWindowAsrManager::resetDecoderForRecovery() {
  // After cleanup there is no manager to give the layer count, and no further window will be
  // decoded.
  if (!asrManager_) return;
  try {
    // Only the decoder starts afresh. The token history stays, so the next window's repeated
    // tokens can still be recognized.
    decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
    logger_.info("Successfully reset decoder state during error recovery");
  } catch (const std::exception& error) {
    // The old state stays: it is whole, since windows only ever decode on a copy.
    logger_.error(std::string("Could not make a fresh decoder state: ") + error.what());
  }
}

}  // namespace rivulet
