// The end-of-utterance recognizer's audio path: intake, overlapping windows, decoding,
// the end-of-utterance decision and finishing.
#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace names = platform::contract::streaming::eou::features;

// Multiplying before dividing keeps the loss below one millisecond: 20480 samples give 1280, and
// 100 samples give 6.
std::int64_t samplesToMs(std::int64_t samples) {
  return samples * 1000 / StreamingEouAsrManager::kSampleRate;
}

}  // namespace

void StreamingEouAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  // Resampling runs before the lock is taken, so a long conversion does not block decoding on
  // another thread.
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingEouAsrManager::process(const platform::PcmBuffer& buffer) {
  appendAudio(buffer);
  processBufferedAudio();
  return "";
}

void StreamingEouAsrManager::processBufferedAudio() {
  // Held across all the windows decoded here, which is why callbacks run under the lock too.
  platform::MutexLock lock(mutex_);
  const auto decode = [this](std::span<const float> audio, bool last)
                          QUEDRA_REQUIRES(mutex_) { return processChunkAndDecode(audio, last); };
  windows_.decodeWholeWindows(audioBuffer_, decode);
}

std::string StreamingEouAsrManager::finish() {
  // Takes mutex_ itself, so it has to run before this method locks it.
  processBufferedAudio();
  platform::MutexLock lock(mutex_);
  // The window the stream ends in runs at its true length, as the publisher runs it.
  windows_.decodeStreamEnd(
      audioBuffer_, streamingEncoder_ && StreamingAsrUtils::takesLastChunkAtTrueLength(*streamingEncoder_),
      [this](std::span<const float> audio, bool last)
          QUEDRA_REQUIRES(mutex_) { return processChunkAndDecode(audio, last); });
  // Every utterance of the stream gets its own end-of-utterance confirmation.
  eouDetected_ = false;
  // A start left over from this utterance would let its silence count towards the next one's
  // debounce time.
  eouFirstDetectedAt_.reset();
  // Without a tokenizer the ids cannot become text, and the lists stay as they are.
  if (!tokenizer_) return "";
  // Built before the ids it is decoded from are cleared.
  std::string text = transcript();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  return text;
}

std::string StreamingEouAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  return tokenizer_ ? transcript() : "";
}

// Dereferences tokenizer_ without a test, so each caller checks it first.
std::string StreamingEouAsrManager::transcript() const {
  return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

// Runs one window through mel frames, encoder and decoder, then commits the results: caches,
// window position, tokens, frame count and the end-of-utterance decision. A missing model or cache
// throws before anything has moved.
std::size_t StreamingEouAsrManager::processChunkAndDecode(std::span<const float> audio, bool last) {
  if (!streamingEncoder_ || !preCache_ || !cacheLastChannel_ || !cacheLastTime_ || !cacheLastChannelLen_ ||
      !rnntDecoder_)
    throw ASRError::notInitialized();
  const platform::MultiArray mel = last ? windows_.lastFrames(audio) : windows_.melFrames(audio);
  // The third dimension of the mel array is its frame count, which the encoder receives as the
  // audio length; it varies with the window.
  const std::int64_t frames = mel.shape()[2];
  // A stream's first window is shorter than a chunk; the encoder then reads no pre-cache.
  const platform::DictionaryFeatureProvider output =
      streamingEncoder_->prediction(platform::DictionaryFeatureProvider({
          {std::string(names::audioSignal), mel},
          {std::string(names::audioLength), detail::int32Filled({1}, static_cast<std::int32_t>(frames))},
          {std::string(names::preCache), *preCache_},
          {std::string(names::cacheLastChannel), *cacheLastChannel_},
          {std::string(names::cacheLastTime), *cacheLastTime_},
          {std::string(names::cacheLastChannelLen), *cacheLastChannelLen_},
      }));
  const std::optional<platform::MultiArray> encoded = output.featureValue(std::string(names::encodedOutput));
  if (!encoded) throw ASRError::processingFailed("Missing encoder output");
  // The decoder keeps its state when it throws; until it returns, nothing of this window
  // is committed, so a retried window decodes from the same caches.
  const DecodeResult result = rnntDecoder_->decodeWithEOU(*encoded, 0, 0, chunkSize_.validOutputLen());

  // Each cache is replaced only if the encoder returned a new one; otherwise the previous array
  // feeds the next window.
  if (auto value = output.featureValue(std::string(names::newPreCache))) preCache_ = *value;
  if (auto value = output.featureValue(std::string(names::newCacheLastChannel))) cacheLastChannel_ = *value;
  if (auto value = output.featureValue(std::string(names::newCacheLastTime))) cacheLastTime_ = *value;
  if (auto value = output.featureValue(std::string(names::newCacheLastChannelLen)))
    cacheLastChannelLen_ = *value;
  // nextWindowSamples() is read before advance() moves on, because the sizes differ: with ms160
  // the stream's first window has 1280 samples and the following one 2560.
  const std::size_t window = last ? windows_.advanceLast(audio) : windows_.nextWindowSamples();
  if (!last) windows_.advance(audio);
  if (debugFeatures_)
    debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), mel.data<float>(), mel.data<float>() + mel.count());

  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), result.tokenIds.begin(), result.tokenIds.end());
  // An id without a piece still gets an entry, for example "<id:5000>", so the raw strings keep
  // step with the ids.
  if (tokenizer_) {
    for (const std::int64_t id : result.tokenIds)
      accumulatedRawTokenStrings_.push_back(
          tokenizer_->piece(id).value_or("<id:" + std::to_string(id) + ">"));
  }
  // Token frames count from the window's start, so the frames of earlier windows are added: after
  // 16 decoded frames, frame 3 lies at (16 + 3) × 80 = 1520 ms. decodedFrames_ may therefore grow
  // only after this loop.
  for (const std::int64_t frame : result.tokenFrames)
    accumulatedTokenTimestampsMs_.push_back((decodedFrames_ + frame) * chunkSize_.frameDurationMs());
  // Capped at the number of frames the decoder was asked for. With ms160, an encoder output of 3
  // frames counts as 2, and a short last window counts what it has.
  decodedFrames_ += std::min(encoded->shape()[2], chunkSize_.validOutputLen());
  if (partialCallback_ && tokenizer_ && !result.tokenIds.empty()) notify(partialCallback_, transcript());
  // Has to precede the decision below, which takes this total as the current time.
  totalSamplesProcessed_ += static_cast<std::int64_t>(window);
  decideEndOfUtterance(!result.tokenIds.empty(), result.eouDetected);
  ++processedChunks_;
  return window;
}

// Tokens cancel a pending end, even when the same window carries the signal. Otherwise the first
// signal starts the wait, and later windows need not repeat it. With 5120-sample windows and a
// debounce of 1280 ms, the waits are 320, 640, 960 and 1280 ms, so the fourth window after the
// signal confirms.
void StreamingEouAsrManager::decideEndOfUtterance(bool producedTokens, bool eouToken) {
  if (producedTokens) {
    eouFirstDetectedAt_.reset();
    return;
  }
  if (!eouFirstDetectedAt_ && !eouToken) return;
  const std::int64_t now = totalSamplesProcessed_;
  const std::int64_t start = eouFirstDetectedAt_.value_or(now);
  eouFirstDetectedAt_ = start;
  // Once confirmed, further silence adds no second timestamp or callback until the latch is
  // released.
  if (eouDetected_ || samplesToMs(now - start) < eouDebounceMs_) return;
  eouDetected_ = true;
  logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " (" +
               std::to_string(samplesToMs(now)) + "ms)");
  // The time is the end of the window in which the wait ran out, not that of the first signal.
  accumulatedEouTimestampsMs_.push_back(samplesToMs(now));
  if (eouCallback_ && tokenizer_) notify(eouCallback_, transcript());
}

void StreamingEouAsrManager::notify(const TranscriptCallback& callback, const std::string& text) const {
  // The window is already committed; a failing listener must not make it look undone.
  try {
    callback(text);
  } catch (const std::exception& error) {
    logger_.error(std::string("Transcript callback failed: ") + error.what());
  } catch (...) {
    // Something thrown that is not a std::exception has no message to log.
    logger_.error("Transcript callback failed");
  }
}

}  // namespace rivulet
