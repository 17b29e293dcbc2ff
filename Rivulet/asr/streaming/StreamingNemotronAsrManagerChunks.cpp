// The English streaming recognizer's audio path: intake, the chunk loop, the mel cache,
// the greedy decode and finishing.
#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {

// What one chunk's decode produced, committed only once the whole chunk succeeded.
struct StreamingNemotronAsrManager::ChunkDecode {
  // Runs parallel to tokenFrames: entry i of each describes the same emission.
  std::vector<std::int64_t> tokenIds;
  // Encoder frames counted from the start of this chunk, not of the stream. Several tokens may
  // share one frame.
  std::vector<std::int64_t> tokenFrames;
  // The prediction network's state after the last emission, or the stream's own state if the chunk
  // emitted nothing.
  platform::MultiArray h;
  platform::MultiArray c;
  // The token fed to the prediction network next; it carries over from the chunk before when this
  // one is all blanks.
  std::int32_t lastToken = 0;
};

namespace {

namespace features = platform::contract::streaming::nemotron::features;

// Turns an absent output into processingFailed with the given text. In processChunk and
// decodeChunk this happens before anything is committed.
platform::MultiArray required(const platform::FeatureProvider& output, std::string_view name,
                              const char* failure) {
  auto value = output.featureValue(std::string(name));
  if (!value) throw ASRError::processingFailed(failure);
  return *value;
}

// Copies frames [from, from + count) of `source` [1, M, F] to columns [to, to + count) of
// the dense float `destination` [1, M, W].
void copyFrames(const platform::MultiArray& source, std::int64_t from, std::int64_t count,
                platform::MultiArray& destination, std::int64_t to) {
  // Nothing here checks ranges: the caller keeps from + count within the source's frames and to +
  // count within the destination's width. The band count comes from the destination, so the source
  // needs at least as many.
  const std::int64_t bands = destination.shape()[1];
  const std::int64_t width = destination.shape()[2];
  float* out = destination.data<float>();
  // The source may have padded rows, so it is read through its strides, while the destination is
  // written as tightly packed rows of `width`.
  const auto& strides = source.strides();
  // Other element types take the slower path through value(), which is converted to float.
  const bool dense = source.dataType() == platform::MultiArrayDataType::float32;
  for (std::int64_t m = 0; m < bands; ++m)
    for (std::int64_t f = 0; f < count; ++f)
      out[m * width + to + f] = dense ? source.data<float>()[m * strides[1] + (from + f) * strides[2]]
                                      : static_cast<float>(source.value({0, m, from + f}));
}

}  // namespace

// Resamples before taking the lock, so other calls need not wait for the conversion. It needs no
// models: the samples simply wait in the buffer.
void StreamingNemotronAsrManager::appendAudio(const platform::PcmBuffer& buffer) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  platform::MutexLock lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingNemotronAsrManager::process(const platform::PcmBuffer& buffer) {
  {
    // Checked before appending, so a call without models buffers nothing. The lock is released
    // again because the two calls below take it themselves; another thread's operation may
    // therefore run in between.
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

// The tokenizer is not required here: chunks can be decoded to ids without it, and finishing
// checks for it separately.
void StreamingNemotronAsrManager::requireModels() const {
  if (!windows_ || !encoder_ || !decoder_ || !joint_) throw ASRError::notInitialized();
}

// Dereferences windows_ unchecked, so callers run requireModels() first. The lambda reports how
// many samples each chunk consumed.
void StreamingNemotronAsrManager::drainChunks() {
  const auto decode = [this](std::span<const float> audio, bool last)
                          QUEDRA_REQUIRES(mutex_) { return processChunk(audio, last); };
  windows_->decodeWholeWindows(audioBuffer_, decode);
}

std::string StreamingNemotronAsrManager::finish() { return finishWithTokenTimings().first; }

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronAsrManager::finishWithTokenTimings() {
  platform::MutexLock lock(mutex_);
  requireModels();
  // transcript() dereferences the tokenizer, so its absence is reported before any remaining audio
  // is decoded.
  if (!tokenizer_) throw ASRError::notInitialized();
  // Whole chunks go first, leaving decodeStreamEnd only the tail.
  drainChunks();
  // The chunk the stream ends in runs at its true length, as the publisher runs it.
  windows_->decodeStreamEnd(audioBuffer_, StreamingAsrUtils::takesLastChunkAtTrueLength(*encoder_),
                            [this](std::span<const float> audio, bool last)
                                QUEDRA_REQUIRES(mutex_) { return processChunk(audio, last); });
  // Must be read before finishUtterance(), which closes the utterance whose tokens it decodes.
  std::string text = transcript();
  session_.finishUtterance();
  return {std::move(text), session_.lastFinishTimings};
}

std::string StreamingNemotronAsrManager::getPartialTranscript() const {
  platform::MutexLock lock(mutex_);
  // Before a load and after cleanup() there is no tokenizer for transcript() to dereference.
  return tokenizer_ ? transcript() : "";
}

std::vector<TokenTiming> StreamingNemotronAsrManager::getTokenTimings() const {
  platform::MutexLock lock(mutex_);
  return session_.timings;
}

std::vector<TokenTiming> StreamingNemotronAsrManager::lastFinishTokenTimings() const {
  platform::MutexLock lock(mutex_);
  return session_.lastFinishTimings;
}

// Needs a non-null tokenizer_. It decodes the utterance's whole id list on each call; no text is
// kept between chunks.
std::string StreamingNemotronAsrManager::transcript() const {
  return StreamingAsrUtils::decodeTokens(session_.tokenIds, *tokenizer_);
}

// Runs in two halves. The mel frames, the encoder and the greedy decode come first and assign
// nothing in stream_ or session_; the commit follows once all model calls have succeeded. A throw
// from the first half therefore leaves the caches and tokens in place for a retry.
std::size_t StreamingNemotronAsrManager::processChunk(std::span<const float> audio, bool last) {
  requireModels();
  if (!stream_.cacheChannel || !stream_.cacheTime || !stream_.cacheLen || !stream_.hState || !stream_.cState)
    throw ASRError::notInitialized();
  const platform::MultiArray mel = last ? windows_->lastFrames(audio) : windows_->melFrames(audio);
  // The length given to the encoder is that of the joined input: with, say, 9 cached and 56 new
  // frames it is 65.
  const platform::MultiArray input = prependMelCache(mel);
  const platform::DictionaryFeatureProvider output =
      encoder_->prediction(platform::DictionaryFeatureProvider({
          {std::string(features::mel), input},
          {std::string(features::melLength),
           detail::int32Filled({1}, static_cast<std::int32_t>(input.shape()[2]))},
          {std::string(features::cacheChannel), *stream_.cacheChannel},
          {std::string(features::cacheTime), *stream_.cacheTime},
          {std::string(features::cacheLen), *stream_.cacheLen},
      }));
  const platform::MultiArray encoded =
      required(output, features::encoded, "Encoder failed to produce output");
  ChunkDecode decoded = decodeChunk(encoded);

  // Commit the whole chunk at once.
  if (auto value = output.featureValue(std::string(features::cacheChannelOut))) stream_.cacheChannel = *value;
  // An output the encoder does not return leaves the earlier cache in place.
  if (auto value = output.featureValue(std::string(features::cacheTimeOut))) stream_.cacheTime = *value;
  if (auto value = output.featureValue(std::string(features::cacheLenOut))) stream_.cacheLen = *value;
  stream_.melCache = extractMelCache(input);
  // For a whole window the length is read before advance() moves on, because the next window may
  // differ: the stream's first one is shorter.
  const std::size_t consumed = last ? windows_->advanceLast(audio) : windows_->nextWindowSamples();
  if (!last) windows_->advance(audio);
  for (std::size_t i = 0; i < decoded.tokenIds.size(); ++i) {
    const std::int64_t id = decoded.tokenIds[i];
    session_.tokenIds.push_back(id);
    session_.addTiming(id, tokenizer_ ? tokenizer_->piece(id).value_or("") : "", decoded.tokenFrames[i]);
  }
  // Grows only after the timings are added, because tokenFrames are relative to this chunk and
  // frameBase must still count just the frames before it. Two chunks of 14 frames take it from 0
  // to 28.
  session_.frameBase += encoded.rank() >= 3 ? encoded.shape()[2] : 0;
  stream_.lastToken = decoded.lastToken;
  stream_.hState = std::move(decoded.h);
  stream_.cState = std::move(decoded.c);
  ++session_.processedChunks;
  // Comes after the commit, so the transcript already holds this chunk's tokens. A chunk of blanks
  // sends no update.
  if (!decoded.tokenIds.empty() && tokenizer_)
    StreamingAsrUtils::notifyPartial(
        partialCallback_, [this]() QUEDRA_REQUIRES(mutex_) { return transcript(); }, logger_);
  return consumed;
}

// Greedy transducer search: at each encoder frame it takes the best-scoring token, feeds it back
// and asks again, until a blank or the symbol limit moves it to the next frame. It works on its
// own ChunkDecode and leaves the commit to processChunk. An output of rank below 3 counts as no
// frames.
StreamingNemotronAsrManager::ChunkDecode StreamingNemotronAsrManager::decodeChunk(
    const platform::MultiArray& encoded) {
  ChunkDecode state{{}, {}, *stream_.hState, *stream_.cState, stream_.lastToken};
  const std::int64_t frames = encoded.rank() >= 3 ? encoded.shape()[2] : 0;
  // The prediction network's output depends only on the token and its state, which a
  // blank leaves unchanged: it is computed again only after an emission.
  std::optional<platform::DictionaryFeatureProvider> decoderOut;
  for (std::int64_t t = 0; t < frames; ++t) {
    const platform::MultiArray step = detail::frameColumn(encoded, t);
    // Only an emission advances the counter. If frame 3 yields 5, 9 and then blank, both ids are
    // recorded with frame 3; without the limit, a model that never answers blank would hold the
    // loop here forever.
    for (int emitted = 0; emitted < kMaxSymbolsPerFrame;) {
      platform::FeatureDictionary inputs{
          {std::string(features::token), detail::int32Filled({1, 1}, state.lastToken)},
          {std::string(features::tokenLength), detail::int32Filled({1}, 1)},
          {std::string(features::hiddenIn), state.h},
          {std::string(features::cellIn), state.c}};
      platform::MultiArray logits, hOut, cOut;
      // The fused model does both steps in one call, so nothing can be reused and it runs on every
      // pass, also after a blank.
      if (decoderJoint_) {
        inputs.emplace(std::string(features::encoder), step);
        const auto out = decoderJoint_->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
        logits = required(out, features::logits, "Fused decoder_joint failed");
        hOut = required(out, features::hiddenOut, "Fused decoder_joint failed");
        cOut = required(out, features::cellOut, "Fused decoder_joint failed");
      } else {
        // Still set when the previous frame ended in a blank, so that result serves this frame
        // too.
        if (!decoderOut)
          decoderOut = decoder_->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
        const platform::MultiArray decoderStep =
            detail::frameColumn(required(*decoderOut, features::decoderOut, "Decoder failed"), 0);
        hOut = required(*decoderOut, features::hiddenOut, "Decoder failed");
        cOut = required(*decoderOut, features::cellOut, "Decoder failed");
        const auto out = joint_->prediction(platform::DictionaryFeatureProvider(
            {{std::string(features::encoder), step}, {std::string(features::decoder), decoderStep}}));
        logits = required(out, features::logits, "Joint failed");
      }
      const std::int64_t token = detail::argMax(logits);
      // Leaves before hOut and cOut are taken over, so a blank does not advance the state. A
      // negative index ends the frame in the same way.
      if (token == config_.blankIdx || token < 0) break;
      state.tokenIds.push_back(token);
      state.tokenFrames.push_back(t);
      state.h = std::move(hOut);
      state.c = std::move(cOut);
      state.lastToken = static_cast<std::int32_t>(token);
      // The token and state have just changed, so the kept output is stale; reusing it would score
      // the next symbol as if this one had not been emitted.
      decoderOut.reset();
      ++emitted;
    }
  }
  return state;
}

platform::MultiArray StreamingNemotronAsrManager::prependMelCache(const platform::MultiArray& mel) const {
  // A stream's first chunk has nothing before it: the encoder reads its frames alone.
  if (!stream_.melCache) return mel;
  const std::int64_t cached = stream_.melCache->shape()[2];
  const std::int64_t frames = mel.shape()[2];
  // Cached frames come first, then the new ones, keeping time order along the last axis.
  platform::MultiArray input({1, config_.melFeatures, cached + frames},
                             platform::MultiArrayDataType::float32);
  copyFrames(*stream_.melCache, 0, cached, input, 0);
  copyFrames(mel, 0, frames, input, cached);
  return input;
}

platform::MultiArray StreamingNemotronAsrManager::extractMelCache(const platform::MultiArray& input) const {
  // The last frames of the encoder's input: a chunk shorter than the cache (a stream's last)
  // keeps frames of the one before, and zeros stand for what lies before the stream.
  const std::int64_t total = input.shape()[2];
  // With a cache of 9 and an input of 65 frames, frames 56 to 64 fill columns 0 to 8. With an
  // input of 5, they go to columns 4 to 8 and columns 0 to 3 stay zero.
  const std::int64_t count = std::min(total, config_.preEncodeCache);
  platform::MultiArray cache({1, config_.melFeatures, config_.preEncodeCache},
                             platform::MultiArrayDataType::float32);
  // copyFrames writes only `count` columns, so the ones before them need a value of their own.
  std::fill_n(cache.data<float>(), cache.count(), 0.0f);
  copyFrames(input, total - count, count, cache, config_.preEncodeCache - count);
  return cache;
}

}  // namespace rivulet
