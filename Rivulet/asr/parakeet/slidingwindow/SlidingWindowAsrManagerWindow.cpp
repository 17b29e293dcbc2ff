// Window scheduling, decoding and the transcript state of the sliding-window recognizer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Cuts the buffered audio into overlapping windows, decodes them one at a time and folds each
// result into the token history and the transcripts. Arriving samples drive nextWindow and
// processWindow until no complete window is left; the flush does the same with nextTailWindow for
// the audio that remains. Buffer and window positions are absolute sample indices, with
// bufferStartIndex_ marking the first sample still held. Shared state is touched only under
// mutex_, which is released while the model runs. A window's decoder state, tokens and text take
// effect together in commitWindow, so a failed or stopped window adds none of them.
constexpr std::int64_t kSampleRate = 16000;
// One frame is 1280 samples, or 80 ms at 16000 samples per second; startSample / kSamplesPerFrame
// turns a window's start into a global frame.
constexpr std::int64_t kSamplesPerFrame = 1280;
constexpr std::int64_t kMaxModelSamples = 240000;
constexpr std::int64_t kDuplicateLookBack = 12;
// In frames: 25 * 1280 / 16000 is 2 seconds.
constexpr std::int64_t kDuplicateFrameTolerance = 25;
constexpr std::int64_t kFloorBackOffFrames = 5;

// A state of its own: copies of a TdtDecoderState share the LSTM arrays, which decoding
// writes in place, so a window that fails halfway would otherwise leave the stored state
// half-updated.
TdtDecoderState independentCopy(const TdtDecoderState& state) {
  TdtDecoderState copy = state;
  // Plain assignment above leaves these arrays shared; each needs its own copy before the window
  // decodes into it.
  copy.hiddenState = state.hiddenState.copy();
  copy.cellState = state.cellState.copy();
  if (state.predictorOutput) copy.predictorOutput = state.predictorOutput->copy();
  return copy;
}

// `format` must consume exactly one double. Output longer than 63 characters is cut, not overrun.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Counts all audio appended so far, including what was already trimmed: trimming raises
// bufferStartIndex_ by as much as it shrinks the buffer. A start of 48000 with 112000 samples held
// gives 160000 / 16000 = 10 seconds. The caller holds mutex_.
double SlidingWindowAsrManager::receivedSeconds() const {
  return static_cast<double>(bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size())) /
         static_cast<double>(kSampleRate);
}

// Drops the samples that lie before the next window's left context. With the next centre at
// 208000, left_ 160000 and bufferStartIndex_ 16000, the first needed sample is 48000, so 32000 go.
// The erase and the index change belong together, or every later position would point at the wrong
// audio.
void SlidingWindowAsrManager::trimBuffer() {
  const std::int64_t trim = std::max<std::int64_t>(0, nextWindowCenterStart_ - left_) - bufferStartIndex_;
  if (trim < 1 || static_cast<std::int64_t>(sampleBuffer_.size()) < trim) return;
  sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + trim);
  bufferStartIndex_ += trim;
}

// Returns the next window whose centre and right context have fully arrived, or nullopt to wait
// for more audio. Taking a window also advances the centre, so a window that later fails to decode
// is not offered again. The caller holds mutex_.
std::optional<SlidingWindowAsrManager::Window> SlidingWindowAsrManager::nextWindow() {
  const std::int64_t bufferedEnd = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
  std::int64_t centreLength = chunk_;
  if (pacing_ == Pacing::keepUp) {
    // Behind the audio by whole windows: the model runs on 240000 samples whatever the
    // window holds, so one window widened to every waiting chunk costs no more than one.
    // Chunks beyond what the model takes are the oldest, and are skipped.
    const std::int64_t ready = (bufferedEnd - (nextWindowCenterStart_ + chunk_ + right_)) / chunk_ + 1;
    // `ready` counts the complete windows waiting. When the next one is still incomplete, the
    // division yields at most 1, so this branch is passed over and the length check below decides.
    if (ready > 1) {
      const std::int64_t widest =
          std::max<std::int64_t>(0, (kMaxModelSamples - left_ - chunk_ - right_) / chunk_);
      // With left_ 160000, chunk_ 32000, right_ 16000 and five windows ready, `widest` is (240000
      // - 208000) / 32000 = 1. One chunk is merged, 5 - 1 - 1 = 3 are skipped, and the window
      // spans 160000 + 64000 + 16000 = 240000 samples.
      const std::int64_t merged = std::min(ready - 1, widest);
      const std::int64_t skipped = ready - 1 - merged;
      if (skipped > 0) {
        // Only centres are skipped: the end of the skipped audio can still serve as left context
        // for the window that follows.
        nextWindowCenterStart_ += skipped * chunk_;
        skippedWindowCount_ += skipped;
        // bufferedEnd stays valid after this, since the start index rises by what the buffer
        // loses.
        trimBuffer();
        logger_.info("Skipped " + std::to_string(skipped) + " stale window(s) to keep up with the audio");
      }
      centreLength += merged * chunk_;
    }
  }
  const std::int64_t centre = nextWindowCenterStart_;
  // Near the start of the stream there is less than left_ audio before the centre, so the left
  // context is shorter.
  const std::int64_t windowStart = std::max<std::int64_t>(0, centre - left_);
  const std::int64_t windowEnd = centre + centreLength + right_;
  if (bufferedEnd < windowEnd) return std::nullopt;
  const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
  const std::int64_t to = windowEnd - bufferStartIndex_;
  if (to <= from || to > static_cast<std::int64_t>(sampleBuffer_.size())) return std::nullopt;
  // The samples are copied out, which lets the buffer be trimmed below and the window be decoded
  // without the lock.
  Window window{{sampleBuffer_.begin() + from, sampleBuffer_.begin() + to}, windowStart, false};
  nextWindowCenterStart_ += centreLength;
  trimBuffer();
  return window;
}

// Takes what nextWindow could not complete, at most chunk_ samples of centre at a time and with no
// right context reserved. With 40000 samples left and a chunk_ of 32000, the first call takes
// 32000 and the second 8000; only the second reaches the buffered end and is marked as the last
// chunk. Returns nullopt once the centre reaches that end.
std::optional<SlidingWindowAsrManager::Window> SlidingWindowAsrManager::nextTailWindow() {
  const std::int64_t centre = nextWindowCenterStart_;
  const std::int64_t bufferedEnd = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
  if (centre >= bufferedEnd) return std::nullopt;
  const std::int64_t take = std::min(bufferedEnd - centre, chunk_);
  const std::int64_t windowStart = std::max<std::int64_t>(0, centre - left_);
  const std::int64_t windowEnd = centre + take;
  const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
  const std::int64_t to = windowEnd - bufferStartIndex_;
  if (!(from < to && to <= static_cast<std::int64_t>(sampleBuffer_.size()))) return std::nullopt;
  Window window{
      {sampleBuffer_.begin() + from, sampleBuffer_.begin() + to}, windowStart, windowEnd >= bufferedEnd};
  nextWindowCenterStart_ += take;
  trimBuffer();
  return window;
}

void SlidingWindowAsrManager::appendSamplesAndProcess(std::vector<float> samples,
                                                      const std::stop_token& stop) {
  {
    platform::MutexLock lock(mutex_);
    sampleBuffer_.insert(sampleBuffer_.end(), samples.begin(), samples.end());
  }
  // One append can complete several windows, or none. The lock covers only the choice of a window,
  // so other threads can get in while processWindow decodes.
  while (true) {
    std::optional<Window> window;
    {
      platform::MutexLock lock(mutex_);
      window = nextWindow();
    }
    if (!window) return;
    processWindow(*window, stop);
  }
}

void SlidingWindowAsrManager::flushRemaining(const std::stop_token& stop) {
  while (true) {
    std::optional<Window> window;
    {
      platform::MutexLock lock(mutex_);
      window = nextTailWindow();
    }
    if (!window) return;
    processWindow(*window, stop);
  }
}

// Decodes one window in three steps: copy the state under the lock, run the model without it, then
// commit under the lock again. Must be called without mutex_ held, as it takes the lock itself.
void SlidingWindowAsrManager::processWindow(const Window& window, const std::stop_token& stop) {
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<AsrManager> inner;
  std::optional<TdtDecoderState> working;
  TdtWindowOptions options;
  bool allowAlignment = false;
  {
    platform::MutexLock lock(mutex_);
    if (!decoderState_) {
      logger_.error("Decoder state not initialized");
      return;
    }
    if (!asrManager_) return;
    // The shared_ptr copy keeps this recognizer alive through the decode even if asrManager_ is
    // replaced meanwhile.
    inner = asrManager_;
    working = independentCopy(*decoderState_);
    allowAlignment = accumulatedTokens_.empty();
    options.isLastChunk = window.isLastChunk;
    if (window.isLastChunk && !accumulatedTokens_.empty()) {
      // Safe to dereference: commitWindow adds one timestamp per token, so the list is not empty
      // when the tokens are not.
      const std::int64_t largest =
          *std::max_element(accumulatedTokenTimestamps_.begin(), accumulatedTokenTimestamps_.end());
      // Sets an emission floor just before the newest token already held, counted from this
      // window's start. With the newest at frame 130 and startSample 64000 (frame 50), the floor
      // is 130 - 50 - 5 = 75. A missing timestamp, stored as -1, counts as 0, and the result never
      // goes below 0.
      options.emitTokensAfterGlobalFrame =
          std::max<std::int64_t>(0, std::max<std::int64_t>(largest, 0) -
                                        window.startSample / kSamplesPerFrame - kFloorBackOffFrames);
      options.initialTimeIndexOverride = 0;
    }
  }
  auto [padded, alignedLength] = AsrManager::frameAlignedAudio(window.samples, allowAlignment);
  if (static_cast<std::int64_t>(padded.size()) < kMaxModelSamples)
    padded.resize(static_cast<std::size_t>(kMaxModelSamples), 0.0f);

  AsrManager::WindowResult decoded;
  try {
    // alignedLength was taken before the zero padding, so the decoder is told how much of the
    // input precedes those zeros.
    decoded = inner->executeMLInferenceWithTimings(padded, alignedLength, std::nullopt, *working, options,
                                                   config_.language, stop);
  } catch (const CancellationError&) {
    return;
  } catch (const std::exception&) {
    // An error that surfaces while stopping counts as a cancellation: no failure is recorded and
    // no recovery runs.
    if (stop.stop_requested()) return;
    const SlidingWindowAsrError wrapped =
        SlidingWindowAsrError::modelProcessingFailed(std::current_exception());
    platform::MutexLock lock(mutex_);
    ++failedWindowCount_;
    lastWindowError_ = wrapped;
    logger_.error("Model processing error (window failure #" + std::to_string(failedWindowCount_) +
                  "): " + wrapped.errorDescription());
    attemptErrorRecovery(std::make_exception_ptr(wrapped));
    return;
  }
  // A stop that came during a successful decode still discards the result, leaving the stored
  // state untouched.
  if (stop.stop_requested()) return;
  platform::MutexLock lock(mutex_);
  commitWindow(window, *inner, decoded.hypothesis, std::move(*working), started);
}

// Removes the tokens earlier windows already produced, then stores the decoder state, tokens and
// transcript and publishes the update. The caller holds mutex_ throughout, so readers under that
// lock never see half a window.
void SlidingWindowAsrManager::commitWindow(const Window& window, const AsrManager& inner,
                                           const TdtHypothesis& hypothesis, TdtDecoderState decoded,
                                           std::chrono::steady_clock::time_point started) {
  std::vector<std::int64_t> tokens = hypothesis.ySequence;
  std::vector<std::int64_t> frames = hypothesis.timestamps;
  std::vector<float> confidences = hypothesis.tokenConfidences;
  const std::int64_t frameOffset = window.startSample / kSamplesPerFrame;
  if (!accumulatedTokens_.empty() && !tokens.empty()) {
    // The decoder's frames count from the window's start while the stored ones are global, so they
    // are shifted before the two are compared.
    std::vector<std::int64_t> shifted = frames;
    for (std::int64_t& frame : shifted) frame += frameOffset;
    auto [kept, removed] =
        inner.removeDuplicateTokenSequence(accumulatedTokens_, tokens, kDuplicateLookBack,
                                           accumulatedTokenTimestamps_, shifted, kDuplicateFrameTolerance);
    tokens = std::move(kept);
    // Named init-capture: clang before 16 cannot capture a structured binding.
    const auto drop = [removed = removed](auto& list) {
      list.erase(list.begin(),
                 list.begin() + std::min<std::int64_t>(removed, static_cast<std::int64_t>(list.size())));
    };
    // Removed tokens come off the front, so the same count leaves both parallel lists and entry i
    // still describes token i. `drop` is capped at the list's size because either list may be
    // shorter than the tokens.
    drop(frames);
    drop(confidences);
    // The run matcher needs two tokens, so a last window that re-decodes only the final
    // token before its emission floor would repeat it: the same token at the same frame
    // is the same emission.
    if (removed == 0 && !tokens.empty() && !frames.empty() && tokens.front() == accumulatedTokens_.back() &&
        std::llabs(frames.front() + frameOffset - accumulatedTokenTimestamps_.back()) <= 1) {
      // `frames` is still relative to the window here, hence the offset in the test: with
      // startSample 64000, frame 80 is global frame 130 and matches a stored 129, 130 or 131.
      tokens.erase(tokens.begin());
      frames.erase(frames.begin());
      if (!confidences.empty()) confidences.erase(confidences.begin());
    }
  }
  // Stored even when no token is left after deduplication, so the next window continues from this
  // one.
  decoderState_ = std::move(decoded);
  // Computed after the removals, so the global frames line up with the remaining tokens.
  const std::vector<std::int64_t> globalFrames = applyGlobalFrameOffset(frames, window.startSample);

  const std::string text = inner.convertTokensToText(tokens);
  const bool isEmpty = platform::unicode::trimWhitespace(text).empty();
  const float confidence =
      inner.calculateConfidence(static_cast<std::int64_t>(tokens.size()), isEmpty, confidences);
  const double processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<TokenTiming> timings = inner.createTokenTimings(tokens, globalFrames, confidences, {});

  // Both lists must grow by the same count, since deduplication and the emission floor read them
  // as a pair. A token without a frame gets -1 to hold its place.
  accumulatedTokens_.insert(accumulatedTokens_.end(), tokens.begin(), tokens.end());
  for (std::size_t i = 0; i < tokens.size(); ++i)
    accumulatedTokenTimestamps_.push_back(i < globalFrames.size() ? globalFrames[i] : -1);
  ++processedChunks_;
  logger_.debug("Chunk " + std::to_string(processedChunks_) + ": '" + text +
                "', time: " + formatted("%.3f", processingTime) + "s)");

  // A NaN confidence fails the comparison and never confirms.
  const bool confirmed =
      confidence >= config_.confirmationThreshold && receivedSeconds() >= config_.minContextForConfirmation;
  updateTranscriptionState(text, confidence, confirmed);

  // Without a subscriber only the update is dropped; the transcript and tokens are already stored.
  if (!updateContinuation_) return;
  updateContinuation_->yield({.text = text,
                              .isConfirmed = confirmed,
                              .confidence = confidence,
                              .timestamp = std::chrono::system_clock::now(),
                              .tokenIds = tokens,
                              .tokenTimings = std::move(timings)});
}

// A confirmed window promotes the previous volatile text, not its own, which becomes the new
// volatile text. With "a b" confirmed and "c" volatile, a confirmed "d" gives "a b c" and "d". An
// unconfirmed window only replaces the volatile text.
void SlidingWindowAsrManager::updateTranscriptionState(const std::string& text, float confidence,
                                                       bool confirmed) {
  const double received = receivedSeconds();
  if (confirmed) {
    // Skipping empty text avoids adding a separator with nothing after it.
    if (!volatileTranscript_.empty()) {
      if (!confirmedTranscript_.empty()) confirmedTranscript_ += ' ';
      confirmedTranscript_ += volatileTranscript_;
    }
    volatileTranscript_ = text;
    logger_.debug("CONFIRMED (" + std::to_string(confidence) + ", " + formatted("%.1f", received) +
                  "s context): promoted to confirmed; new volatile '" + text + "'");
    return;
  }
  volatileTranscript_ = text;
  // Context is tested first, so a window short of both context and confidence is logged as lacking
  // context; a NaN confidence with enough context reads as low confidence.
  const std::string reason = received < config_.minContextForConfirmation
                                 ? "insufficient context (" + formatted("%.1f", received) + "s)"
                                 : std::string("low confidence");
  logger_.debug("VOLATILE (" + std::to_string(confidence) + "): " + reason + " - updated volatile '" + text +
                "'");
}

// Rethrows the stored exception to get its type back, then acts on its kind. processWindow passes
// modelProcessingFailed, which resets the decoder; the other kinds are only logged. The caller
// holds mutex_.
void SlidingWindowAsrManager::attemptErrorRecovery(std::exception_ptr error) {
  logger_.warning("Attempting error recovery for: " + describeError(error));
  try {
    std::rethrow_exception(error);
  } catch (const SlidingWindowAsrError& caught) {
    using Kind = SlidingWindowAsrError::Kind;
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
    // An error of any other type says nothing about its cause, so the decoder is reset as well.
    resetDecoderForRecovery();
  }
}

// Replaces only the decoder state. Accumulated tokens and transcripts stay, so the next window is
// still deduplicated against the text before the failure.
void SlidingWindowAsrManager::resetDecoderForRecovery() {
  if (!asrManager_) return;
  try {
    decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
    logger_.info("Successfully reset decoder state during error recovery");
  } catch (const std::exception& error) {
    // The old state stays: it is whole, since windows only ever decode on a copy.
    logger_.error(std::string("Could not make a fresh decoder state: ") + error.what());
  }
}

}  // namespace rivulet
