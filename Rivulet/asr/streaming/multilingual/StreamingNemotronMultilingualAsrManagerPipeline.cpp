// The multilingual recognizer's chunk decode: the energy gate, the mel front end with its
// cache, the cache-aware encoder, the look-ahead encoding of the next chunk and the token
// search, with the bookkeeping that carries caches, decoder state and stream time on.
#include <chrono>
#include <cmath>
#include <future>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualStaging.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"

namespace rivulet {
namespace {

// Times here come from the steady clock and serve only for subtraction, so setting the system
// clock during a chunk can't skew the counters.
std::uint64_t nowNanos() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Zeros frame `frame` of a [1, M, F] float32 mel.
void maskFrame(platform::MultiArray& mel, std::int64_t frame) {
  // The direct index b * frames + frame ignores strides, so the array must be dense float32, which
  // is what prependMelCache returns.
  const std::int64_t bands = mel.shape()[1], frames = mel.shape()[2];
  for (std::int64_t b = 0; b < bands; ++b) mel.data<float>()[b * frames + frame] = 0.0f;
}

// Divides by the sample count, so the span must not be empty; both callers in processChunk test
// for that first. The samples 0.3 and -0.4 give sqrt(0.25 / 2), about 0.354.
float rms(std::span<const float> samples) {
  double sum = 0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// What the look-ahead computed for the next chunk; the caches and mel cache stand after it.
struct Prefetch {
  platform::MultiArray encoded;
  // Empty when the encoder has no such output; the search then works from `encoded` without a
  // projection.
  std::optional<platform::MultiArray> encoderProj;
  // These four go into stream_ together, and only after the current chunk's search has ended.
  platform::MultiArray cacheChannel, cacheTime, cacheLen, melCache;
};

// Everything the look-ahead reads, captured when it starts; it writes no field.
struct PrefetchInputs {
  // Owned by the task, so the other thread doesn't depend on the caller's buffer.
  std::vector<float> samples;
  // Shared ownership keeps the model alive until the task has finished with it.
  std::shared_ptr<platform::Model> encoder;
  NemotronMelExtractor melExtractor;
  std::optional<platform::MultiArray> melCache;
  platform::MultiArray cacheChannel, cacheTime, cacheLen;
  std::int32_t promptId;
  std::int64_t totalMelFrames, melFeatures, preEncodeCache;
};

// Runs on the look-ahead thread. Returns nullopt when the encoded output or one of the three
// caches is missing, and the next chunk is then encoded the ordinary way; an exception reaches
// processChunk through the future.
std::optional<Prefetch> encodeAhead(const PrefetchInputs& in) {
  const platform::MultiArray mel = in.melExtractor.melSpectrogram(in.samples);
  // No output backings: the current chunk's search still reads the arrays those would
  // overwrite, and the result is kept as the next chunk's encoder output.
  const platform::DictionaryFeatureProvider out = in.encoder->prediction(platform::DictionaryFeatureProvider(
      {{"mel",
        detail::prependMelCache(in.melCache, mel, in.totalMelFrames, in.melFeatures, in.preEncodeCache)},
       {"mel_length", detail::int32Filled({1}, static_cast<std::int32_t>(in.totalMelFrames))},
       {"cache_channel", in.cacheChannel},
       {"cache_time", in.cacheTime},
       {"cache_len", in.cacheLen},
       {"prompt_id", detail::int32Filled({1}, in.promptId)}}));
  auto encoded = out.featureValue("encoded");
  auto channel = out.featureValue("cache_channel_out");
  auto time = out.featureValue("cache_time_out");
  auto length = out.featureValue("cache_len_out");
  if (!encoded || !channel || !time || !length) return std::nullopt;
  return Prefetch{*encoded, out.featureValue("encoder_proj"),
                  *channel, *time,
                  *length,  detail::extractMelCache(mel, in.melFeatures, in.preEncodeCache)};
}

}  // namespace

// Takes this chunk's encoder output from the previous call's look-ahead, or encodes the chunk now,
// then starts encoding the next chunk on another thread while the token search runs on this one.
// The look-ahead result is installed only after the search. Decoder state is written back last,
// once nothing can roll the chunk back.
void StreamingNemotronMultilingualAsrManager::processChunk(std::span<const float> samples,
                                                           std::optional<std::vector<float>> nextChunkSamples,
                                                           bool last) {
  if (!melExtractor_ || !models_.encoder || !stream_.cacheChannel || !stream_.cacheTime ||
      !stream_.cacheLen || !stream_.hState || !stream_.cState || !tokenizer_)
    throw ASRError::notInitialized();
  // The search works on this local state, and stream_ receives it after the try block, which is
  // why restore() has no decoder fields to put back.
  SearchState state{*stream_.hState, *stream_.cState, stream_.lastToken, {}};
  ++counters_.chunkCount;

  if (vadRmsThreshold_ > 0) {
    // The empty test comes first because rms divides by the size.
    if (samples.empty() || rms(samples) < vadRmsThreshold_) {
      // The hangover lets the first quiet chunks through to the decoder. With vadHangoverChunks_
      // at 2, one quiet chunk is decoded, and the second and later ones are skipped until a louder
      // chunk resets the count.
      if (++vadConsecutiveLowChunks_ >= vadHangoverChunks_) {
        ++counters_.vadSkipCount;
        // Stream time must move on over skipped audio too, or tokens of later chunks would be
        // placed too early. Caches and decoder state stay as they were.
        session_.frameBase += static_cast<std::int64_t>(samples.size()) / kFrameSamples;
        return;
      }
    } else {
      vadConsecutiveLowChunks_ = 0;
    }
  }

  // A chunk either completes or leaves no trace, so that a retry decodes it once.
  const auto restore = [this, channel = stream_.cacheChannel, time = stream_.cacheTime,
                        length = stream_.cacheLen, mel = stream_.melCache, encoded = prefetchedEncoded_,
                        proj = prefetchedEncoderProj_, ids = session_.tokenIds.size(),
                        timings = session_.timings.size(), language = firstDetectedLanguage_]()
                           QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
                             stream_.cacheChannel = channel;
                             stream_.cacheTime = time;
                             stream_.cacheLen = length;
                             stream_.melCache = mel;
                             // Captured before the try block moves the prefetched output away, so
                             // a retry finds it again together with the caches that belong to it.
                             prefetchedEncoded_ = encoded;
                             prefetchedEncoderProj_ = proj;
                             // Tokens and timings are rolled back by length alone, which is enough
                             // as long as the search only appends to them.
                             session_.tokenIds.resize(ids);
                             session_.timings.resize(timings);
                             firstDetectedLanguage_ = language;
                           };

  const bool stateful = encoderState_ != nullptr;
  // Declared outside the try block so that the catch can wait for a running task.
  std::future<std::optional<Prefetch>> lookAhead;
  try {
    const std::uint64_t prepStart = nowNanos();
    platform::MultiArray encoded;
    std::optional<platform::MultiArray> encoderProj;
    // The caches in stream_ already stand after this chunk, because the previous call installed
    // them with this output. Encoding the chunk again would advance them twice.
    if (prefetchedEncoded_) {
      encoded = std::move(*prefetchedEncoded_);
      encoderProj = std::move(prefetchedEncoderProj_);
      // Moving out of an optional leaves it engaged, so without the reset the next chunk would
      // take this branch with moved-from arrays.
      prefetchedEncoded_.reset();
      prefetchedEncoderProj_.reset();
      prefetchedMel_.reset();
      counters_.prepNanos += nowNanos() - prepStart;
    } else {
      const platform::MultiArray mel =
          prefetchedMel_ ? *prefetchedMel_ : melExtractor_->melSpectrogram(samples);
      prefetchedMel_.reset();
      const std::uint64_t encStart = nowNanos();
      counters_.prepNanos += encStart - prepStart;
      // A stream's last chunk runs at its true length, as the publisher runs it: its frames on
      // the whole hops, then the one on the last whole hop masked to zeros as the
      // publisher's front end masks it.
      const std::int64_t inputFrames =
          last ? config_.preEncodeCache +
                     static_cast<std::int64_t>(samples.size()) / melExtractor_->hopLength() + 1
               : config_.totalMelFrames;
      platform::MultiArray input = detail::prependMelCache(stream_.melCache, mel, inputFrames,
                                                           config_.melFeatures, config_.preEncodeCache);
      // With a cache of 9 frames and samples covering 16 whole hops, inputFrames is 9 + 16 + 1 =
      // 26, and frame 25 is zeroed.
      if (last) maskFrame(input, inputFrames - 1);
      platform::FeatureDictionary inputs{
          {"mel", input},
          {"mel_length", detail::int32Filled({1}, static_cast<std::int32_t>(inputFrames))},
          {"cache_len", *stream_.cacheLen},
          {"prompt_id", detail::int32Filled({1}, currentPromptId_)}};
      platform::DictionaryFeatureProvider out;
      // In stateful mode the channel and time caches are neither passed as inputs nor read back;
      // only cache_len travels through the arrays in both modes.
      if (stateful) {
        out = models_.encoder->prediction(platform::DictionaryFeatureProvider(std::move(inputs)),
                                          *encoderState_);
      } else {
        inputs.emplace("cache_channel", *stream_.cacheChannel);
        inputs.emplace("cache_time", *stream_.cacheTime);
        out = detail::predict(*models_.encoder, platform::DictionaryFeatureProvider(std::move(inputs)),
                              options_.encoder.value_or(detail::PredictionOptions{}));
      }
      // The rank matters because the frame count is read from dimension 2 below.
      const auto produced = out.featureValue("encoded");
      if (!produced || produced->rank() < 3)
        throw ASRError::processingFailed("Encoder failed to produce output");
      if (!stateful) {
        if (auto value = out.featureValue("cache_channel_out")) stream_.cacheChannel = *value;
        if (auto value = out.featureValue("cache_time_out")) stream_.cacheTime = *value;
      }
      if (auto value = out.featureValue("cache_len_out")) stream_.cacheLen = *value;
      encoded = *produced;
      encoderProj = out.featureValue("encoder_proj");
      counters_.encNanos += nowNanos() - encStart;
      // After a stream's last chunk the cache is the last frames the encoder read, the
      // masked one included and, when the chunk is shorter than the cache, frames before it.
      stream_.melCache =
          detail::extractMelCache(last ? input : mel, config_.melFeatures, config_.preEncodeCache);
    }

    // A quiet next chunk may be skipped by the gate. Its look-ahead would already have advanced
    // the caches, and its encoder output would be left for a later chunk to pick up by mistake.
    const bool nextIsQuiet = nextChunkSamples && vadRmsThreshold_ > 0 &&
                             (nextChunkSamples->empty() || rms(*nextChunkSamples) < vadRmsThreshold_);
    if (nextChunkSamples && !stateful && prefetchMelExtractor_ && !nextIsQuiet &&
        !detail::lookAheadDisabled()) {
      // Built only after this chunk has updated the caches and the mel cache, since the next chunk
      // must continue from those.
      PrefetchInputs inputs{
          std::move(*nextChunkSamples), models_.encoder,     *prefetchMelExtractor_, stream_.melCache,
          *stream_.cacheChannel,        *stream_.cacheTime,  *stream_.cacheLen,      currentPromptId_,
          config_.totalMelFrames,       config_.melFeatures, config_.preEncodeCache};
      // The async policy forces a separate thread; a deferred task would run only at get(), after
      // the search, and save no time.
      lookAhead =
          std::async(std::launch::async, [inputs = std::move(inputs)] { return encodeAhead(inputs); });
    }

    const std::uint64_t decStart = nowNanos();
    const std::int64_t frames = encoded.shape()[2];
    // The batched search needs the projection as [1, frames, kProjectionWidth]; if a model, the
    // switch or that shape is lacking, frames are decoded one by one.
    if (detail::smartSpeculativeEnabled() && models_.jointNoEncProjBatched && models_.decoder &&
        encoderProj && encoderProj->rank() == 3 && encoderProj->shape()[2] == kProjectionWidth) {
      runSpeculativeBlankDecode(encoded, *encoderProj, state);
    } else {
      // Frames must go in order, because each call carries the decoder state on to the next.
      for (std::int64_t t = 0; t < frames; ++t) decodeFrame(encoded, encoderProj, t, state);
    }
    counters_.decNanos += nowNanos() - decStart;

    if (lookAhead.valid()) {
      // get() rethrows what the look-ahead threw, so a failure there rolls back the current chunk
      // too. An empty result leaves the caches after this chunk, and the next call encodes for
      // itself.
      if (std::optional<Prefetch> ahead = lookAhead.get()) {
        prefetchedEncoded_ = std::move(ahead->encoded);
        prefetchedEncoderProj_ = std::move(ahead->encoderProj);
        stream_.cacheChannel = std::move(ahead->cacheChannel);
        stream_.cacheTime = std::move(ahead->cacheTime);
        stream_.cacheLen = std::move(ahead->cacheLen);
        stream_.melCache = std::move(ahead->melCache);
      }
    }
    // Last step of the try block: nothing after it can throw, so restore() doesn't have to undo
    // it.
    session_.frameBase += frames;
  } catch (...) {
    // The task must have ended before the fields go back. After a throwing get() the future is no
    // longer valid and there is nothing to wait for.
    if (lookAhead.valid()) lookAhead.wait();
    restore();
    throw;
  }
  stream_.lastToken = state.lastToken;
  stream_.hState = std::move(state.h);
  stream_.cState = std::move(state.c);
  // Counts decoded chunks only, whereas chunkCount also includes chunks that were skipped or
  // failed.
  ++session_.processedChunks;
  if (!state.newTokens.empty())
    StreamingAsrUtils::notifyPartial(
        partialCallback_, [this]() QUEDRA_REQUIRES(mutex_) { return decodeAccumulated().text; }, logger_);
}

}  // namespace rivulet
