// The English streaming recognizer's audio path: intake, the chunk loop, the mel cache,
// the greedy decode and finishing.
#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"

namespace rivulet {

// What one chunk's decode produced, committed only once the whole chunk succeeded.
struct StreamingNemotronAsrManager::ChunkDecode {
  std::vector<std::int64_t> tokenIds;
  std::vector<std::int64_t> tokenFrames;
  platform::MultiArray h;
  platform::MultiArray c;
  std::int32_t lastToken = 0;
};

namespace {

platform::MultiArray required(const platform::FeatureProvider& output, const char* name,
                              const char* failure) {
  auto value = output.featureValue(name);
  if (!value) throw ASRError::processingFailed(failure);
  return *value;
}

// Copies frames [from, from + count) of `source` [1, M, F] to columns [to, to + count) of
// the dense float `destination` [1, M, W].
void copyFrames(const platform::MultiArray& source, std::int64_t from, std::int64_t count,
                platform::MultiArray& destination, std::int64_t to) {
  const std::int64_t bands = destination.shape()[1];
  const std::int64_t width = destination.shape()[2];
  float* out = destination.data<float>();
  const auto& strides = source.strides();
  const bool dense = source.dataType() == platform::MultiArrayDataType::float32;
  for (std::int64_t m = 0; m < bands; ++m)
    for (std::int64_t f = 0; f < count; ++f)
      out[m * width + to + f] = dense ? source.data<float>()[m * strides[1] + (from + f) * strides[2]]
                                      : static_cast<float>(source.value({0, m, from + f}));
}

}  // namespace

void StreamingNemotronAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingNemotronAsrManager::process(const platform::PcmBuffer& buffer) {
  {
    platform::MutexLock lock(mutex_);
    requireModels();
  }
  appendAudio(buffer);
  processBufferedAudio();
  return "";
}

void StreamingNemotronAsrManager::processBufferedAudio() {
  platform::MutexLock lock(mutex_);
  requireModels();
  drainChunks();
}

void StreamingNemotronAsrManager::requireModels() const {
  if (!melExtractor_ || !encoder_ || !decoder_ || !joint_) throw ASRError::notInitialized();
}

void StreamingNemotronAsrManager::drainChunks() {
  for (auto chunk = static_cast<std::size_t>(config_.chunkSamples()); audioBuffer_.size() >= chunk;
       chunk = static_cast<std::size_t>(config_.chunkSamples())) {
    processChunk(std::span<const float>(audioBuffer_.data(), chunk));
    audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(chunk));
  }
}

std::string StreamingNemotronAsrManager::finish() { return finishWithTokenTimings().first; }

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronAsrManager::finishWithTokenTimings() {
  platform::MutexLock lock(mutex_);
  requireModels();
  if (!tokenizer_) throw ASRError::notInitialized();
  StreamingAsrUtils::processRemainingAudio(audioBuffer_, static_cast<std::size_t>(config_.chunkSamples()),
                                           [this](std::span<const float> chunk)
                                               QUEDRA_NO_THREAD_SAFETY_ANALYSIS { processChunk(chunk); });
  std::string text = transcript();
  lastFinishTokenTimings_ = std::move(accumulatedTokenTimings_);
  accumulatedTokenTimings_.clear();
  accumulatedTokenIds_.clear();
  return {std::move(text), lastFinishTokenTimings_};
}

std::string StreamingNemotronAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  return tokenizer_ ? transcript() : "";
}

std::vector<TokenTiming> StreamingNemotronAsrManager::getTokenTimings() const {
  platform::MutexLock lock(mutex_);
  return accumulatedTokenTimings_;
}

std::vector<TokenTiming> StreamingNemotronAsrManager::lastFinishTokenTimings() const {
  platform::MutexLock lock(mutex_);
  return lastFinishTokenTimings_;
}

std::string StreamingNemotronAsrManager::transcript() const {
  return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

void StreamingNemotronAsrManager::processChunk(std::span<const float> samples) {
  requireModels();
  if (!cacheChannel_ || !cacheTime_ || !cacheLen_ || !hState_ || !cState_) throw ASRError::notInitialized();
  const platform::MultiArray mel = melExtractor_->melSpectrogram(samples);
  const platform::DictionaryFeatureProvider output =
      encoder_->prediction(platform::DictionaryFeatureProvider({
          {"mel", prependMelCache(mel)},
          {"mel_length", detail::int32Filled({1}, static_cast<std::int32_t>(config_.totalMelFrames))},
          {"cache_channel", *cacheChannel_},
          {"cache_time", *cacheTime_},
          {"cache_len", *cacheLen_},
      }));
  const platform::MultiArray encoded = required(output, "encoded", "Encoder failed to produce output");
  ChunkDecode decoded = decodeChunk(encoded);

  // Commit the whole chunk at once.
  if (auto value = output.featureValue("cache_channel_out")) cacheChannel_ = *value;
  if (auto value = output.featureValue("cache_time_out")) cacheTime_ = *value;
  if (auto value = output.featureValue("cache_len_out")) cacheLen_ = *value;
  melCache_ = extractMelCache(mel);
  for (std::size_t i = 0; i < decoded.tokenIds.size(); ++i) {
    const std::int64_t id = decoded.tokenIds[i];
    const double start =
        static_cast<double>(absoluteFrameBase_ + decoded.tokenFrames[i]) * kFrameDurationSeconds;
    accumulatedTokenIds_.push_back(id);
    accumulatedTokenTimings_.push_back({.token = tokenizer_ ? tokenizer_->piece(id).value_or("") : "",
                                        .tokenId = id,
                                        .startTime = start,
                                        .endTime = start + kFrameDurationSeconds,
                                        .confidence = 1.0f});
  }
  absoluteFrameBase_ += encoded.rank() >= 3 ? encoded.shape()[2] : 0;
  lastToken_ = decoded.lastToken;
  hState_ = std::move(decoded.h);
  cState_ = std::move(decoded.c);
  ++processedChunks_;
  if (!decoded.tokenIds.empty() && partialCallback_ && tokenizer_) {
    try {
      partialCallback_(transcript());
    } catch (const std::exception& error) {
      logger_.error(std::string("Partial transcript callback failed: ") + error.what());
    }
  }
}

StreamingNemotronAsrManager::ChunkDecode StreamingNemotronAsrManager::decodeChunk(
    const platform::MultiArray& encoded) {
  ChunkDecode state{{}, {}, *hState_, *cState_, lastToken_};
  const std::int64_t frames = encoded.rank() >= 3 ? encoded.shape()[2] : 0;
  // The prediction network's output depends only on the token and its state, which a
  // blank leaves unchanged: it is computed again only after an emission.
  std::optional<platform::DictionaryFeatureProvider> decoderOut;
  for (std::int64_t t = 0; t < frames; ++t) {
    const platform::MultiArray step = detail::frameColumn(encoded, t);
    for (int emitted = 0; emitted < kMaxSymbolsPerFrame;) {
      platform::FeatureDictionary inputs{{"token", detail::int32Filled({1, 1}, state.lastToken)},
                                         {"token_length", detail::int32Filled({1}, 1)},
                                         {"h_in", state.h},
                                         {"c_in", state.c}};
      platform::MultiArray logits, hOut, cOut;
      if (decoderJoint_) {
        inputs.emplace("encoder", step);
        const auto out = decoderJoint_->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
        logits = required(out, "logits", "Fused decoder_joint failed");
        hOut = required(out, "h_out", "Fused decoder_joint failed");
        cOut = required(out, "c_out", "Fused decoder_joint failed");
      } else {
        if (!decoderOut)
          decoderOut = decoder_->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
        const platform::MultiArray decoderStep =
            detail::frameColumn(required(*decoderOut, "decoder_out", "Decoder failed"), 0);
        hOut = required(*decoderOut, "h_out", "Decoder failed");
        cOut = required(*decoderOut, "c_out", "Decoder failed");
        const auto out = joint_->prediction(
            platform::DictionaryFeatureProvider({{"encoder", step}, {"decoder", decoderStep}}));
        logits = required(out, "logits", "Joint failed");
      }
      const std::int64_t token = detail::argMax(logits);
      if (token == config_.blankIdx || token < 0) break;
      state.tokenIds.push_back(token);
      state.tokenFrames.push_back(t);
      state.h = std::move(hOut);
      state.c = std::move(cOut);
      state.lastToken = static_cast<std::int32_t>(token);
      decoderOut.reset();
      ++emitted;
    }
  }
  return state;
}

platform::MultiArray StreamingNemotronAsrManager::prependMelCache(const platform::MultiArray& mel) const {
  platform::MultiArray input({1, config_.melFeatures, config_.totalMelFrames},
                             platform::MultiArrayDataType::float32);
  if (melCache_) copyFrames(*melCache_, 0, std::min(melCache_->shape()[2], config_.totalMelFrames), input, 0);
  // The chunk always starts at the cache's column, even when there is no cache yet.
  const std::int64_t frames = std::min(config_.totalMelFrames - config_.preEncodeCache, mel.shape()[2]);
  copyFrames(mel, 0, frames, input, config_.preEncodeCache);
  return input;
}

platform::MultiArray StreamingNemotronAsrManager::extractMelCache(const platform::MultiArray& mel) const {
  const std::int64_t total = mel.shape()[2];
  const std::int64_t count = std::min(total, config_.preEncodeCache);
  platform::MultiArray cache({1, config_.melFeatures, count}, platform::MultiArrayDataType::float32);
  copyFrames(mel, total - count, count, cache, 0);
  return cache;
}

}  // namespace rivulet
