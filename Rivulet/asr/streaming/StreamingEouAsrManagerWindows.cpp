// The end-of-utterance recognizer's audio path: intake, overlapping windows, decoding,
// the end-of-utterance decision and finishing.
#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"

namespace rivulet {
namespace {

std::int64_t samplesToMs(std::int64_t samples) {
  return samples * 1000 / StreamingEouAsrManager::kSampleRate;
}

}  // namespace

void StreamingEouAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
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
  platform::MutexLock lock(mutex_);
  const auto chunk = static_cast<std::size_t>(chunkSize_.chunkSamples());
  const auto shift = static_cast<std::size_t>(chunkSize_.shiftSamples());
  while (audioBuffer_.size() >= chunk) {
    processChunkAndDecode(std::span<const float>(audioBuffer_.data(), chunk));
    audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                        shift, audioBuffer_.size())));
  }
}

std::string StreamingEouAsrManager::finish() {
  processBufferedAudio();
  platform::MutexLock lock(mutex_);
  // After draining, none of the buffered samples has been decoded yet: a window decodes
  // only its first shift, so the tail may need more than one padded window.
  const auto chunk = static_cast<std::size_t>(chunkSize_.chunkSamples());
  const auto shift = static_cast<std::size_t>(chunkSize_.shiftSamples());
  std::size_t undecoded = audioBuffer_.size();
  while (undecoded > 0) {
    if (audioBuffer_.size() < chunk) audioBuffer_.resize(chunk, 0.0f);
    processChunkAndDecode(std::span<const float>(audioBuffer_.data(), chunk));
    audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(shift));
    undecoded = undecoded > shift ? undecoded - shift : 0;
  }
  audioBuffer_.clear();
  // Every utterance of the stream gets its own end-of-utterance confirmation.
  eouDetected_ = false;
  eouFirstDetectedAt_.reset();
  if (!tokenizer_) return "";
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

std::string StreamingEouAsrManager::transcript() const {
  return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

void StreamingEouAsrManager::processChunkAndDecode(std::span<const float> samples) {
  if (!streamingEncoder_ || !preCache_ || !cacheLastChannel_ || !cacheLastTime_ || !cacheLastChannelLen_ ||
      !rnntDecoder_)
    throw ASRError::notInitialized();
  const AudioMelSpectrogram::FlatResult mel = melProcessor_.computeFlat(samples, 0);
  const std::int64_t bands = melProcessor_.settings().nMels;
  platform::MultiArray signal({1, bands, mel.numFrames}, platform::MultiArrayDataType::float32);
  std::copy_n(mel.mel.begin(), bands * mel.numFrames, signal.data<float>());
  const platform::DictionaryFeatureProvider output =
      streamingEncoder_->prediction(platform::DictionaryFeatureProvider({
          {"audio_signal", signal},
          {"audio_length", detail::int32Filled({1}, mel.melLength)},
          {"pre_cache", *preCache_},
          {"cache_last_channel", *cacheLastChannel_},
          {"cache_last_time", *cacheLastTime_},
          {"cache_last_channel_len", *cacheLastChannelLen_},
      }));
  const std::optional<platform::MultiArray> encoded = output.featureValue("encoded_output");
  if (!encoded) throw ASRError::processingFailed("Missing encoder output");
  // The decoder keeps its state when it throws; until it returns, nothing of this window
  // is committed, so a retried window decodes from the same caches.
  const DecodeResult result = rnntDecoder_->decodeWithEOU(*encoded, 0, 0, chunkSize_.validOutputLen());

  if (auto value = output.featureValue("new_pre_cache")) preCache_ = *value;
  if (auto value = output.featureValue("new_cache_last_channel")) cacheLastChannel_ = *value;
  if (auto value = output.featureValue("new_cache_last_time")) cacheLastTime_ = *value;
  if (auto value = output.featureValue("new_cache_last_channel_len")) cacheLastChannelLen_ = *value;
  if (debugFeatures_)
    debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), mel.mel.begin(),
                               mel.mel.begin() + bands * mel.numFrames);

  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), result.tokenIds.begin(), result.tokenIds.end());
  if (tokenizer_) {
    for (const std::int64_t id : result.tokenIds)
      accumulatedRawTokenStrings_.push_back(
          tokenizer_->piece(id).value_or("<id:" + std::to_string(id) + ">"));
  }
  const std::int64_t baseFrame = processedChunks_ * chunkSize_.validOutputLen();
  for (const std::int64_t frame : result.tokenFrames)
    accumulatedTokenTimestampsMs_.push_back((baseFrame + frame) * chunkSize_.frameDurationMs());
  if (partialCallback_ && tokenizer_ && !result.tokenIds.empty()) notify(partialCallback_, transcript());
  totalSamplesProcessed_ += chunkSize_.shiftSamples();
  decideEndOfUtterance(!result.tokenIds.empty(), result.eouDetected);
  ++processedChunks_;
}

void StreamingEouAsrManager::decideEndOfUtterance(bool producedTokens, bool eouToken) {
  if (producedTokens) {
    eouFirstDetectedAt_.reset();
    return;
  }
  if (!eouFirstDetectedAt_ && !eouToken) return;
  const std::int64_t now = totalSamplesProcessed_;
  const std::int64_t start = eouFirstDetectedAt_.value_or(now);
  eouFirstDetectedAt_ = start;
  if (eouDetected_ || samplesToMs(now - start) < eouDebounceMs_) return;
  eouDetected_ = true;
  logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " (" +
               std::to_string(samplesToMs(now)) + "ms)");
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
    logger_.error("Transcript callback failed");
  }
}

}  // namespace rivulet
