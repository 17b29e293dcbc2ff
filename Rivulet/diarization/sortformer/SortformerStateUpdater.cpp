/*
 * Moves embedding frames from the chunk to the FIFO and on to the speaker cache, with the
 * probabilities of the same frames alongside. streamingUpdate checks the array lengths, appends
 * the chunk core, and pops the oldest frames of an overfull FIFO into the silence mean and the
 * cache. Only an overfull cache reaches compressSpkcache, which ranks its frames with the score
 * helpers and rebuilds it at exactly its configured length. Lengths count frames while the vectors
 * hold D or N floats per frame, so both must change together.
 */
#include "Rivulet/diarization/sortformer/SortformerStateUpdater.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/detail/SpeakerCacheScores.hpp"

namespace rivulet {
namespace {

constexpr int N = SortformerConfig::numSpeakers;
constexpr int D = SortformerConfig::preEncoderDims;

std::string shortage(const char* what, std::size_t needed, std::size_t available) {
  return std::string("Not enough ") + what + " streaming update: " + std::to_string(needed) + " > " +
         std::to_string(available);
}

std::vector<float> slice(const std::vector<float>& values, std::size_t from, std::size_t to) {
  return {values.begin() + static_cast<std::ptrdiff_t>(from),
          values.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::size_t sz(long long value) { return static_cast<std::size_t>(value); }

}  // namespace

// With S = 10, F = 5, contexts of 1 and 2 and a chunk of 9 frames, K is 6 and B is 16: frames 16
// to 21 of preds are confirmed, 22 and 23 tentative.
StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                                              const std::vector<float>& chunk,
                                                              const std::vector<float>& preds,
                                                              int leftContext, int rightContext) const {
  const long long S = state.spkcacheLength;
  const long long F = state.fifoLength;
  if (F > 0) {
    const std::size_t needed = sz((S + F) * N);
    if (preds.size() < needed) {
      throw SortformerError::insufficientPredsLength(
          shortage("predictions for FIFO in", needed, preds.size()));
    }
    state.fifoPreds = slice(preds, sz(S * N), needed);
  }

  const long long C = static_cast<long long>(chunk.size()) / D;
  const long long K = std::max(0LL, C - leftContext - rightContext);
  const std::size_t neededEmbeddings = sz((leftContext + K) * D);
  // With K above zero the left context and core fit by construction, so this catches a chunk
  // shorter than its left context.
  if (chunk.size() < neededEmbeddings) {
    throw SortformerError::insufficientChunkLength(
        shortage("chunk embeddings for", neededEmbeddings, chunk.size()));
  }

  const long long B = S + F + leftContext;
  const std::size_t coreEnd = sz((B + K) * N);
  const std::size_t tailEnd = sz((B + K + rightContext) * N);
  if (preds.size() < tailEnd) {
    if (preds.size() >= coreEnd) {
      throw SortformerError::insufficientPredsLength(
          shortage("predictions for tentative predictions in", tailEnd, preds.size()));
    }
    throw SortformerError::insufficientPredsLength(
        shortage("predictions for chunk in", coreEnd, preds.size()));
  }
  StreamingUpdateResult result{slice(preds, sz(B * N), coreEnd), slice(preds, coreEnd, tailEnd), N};

  state.fifo.insert(state.fifo.end(), chunk.begin() + static_cast<std::ptrdiff_t>(leftContext * D),
                    chunk.begin() + static_cast<std::ptrdiff_t>((leftContext + K) * D));
  state.fifoLength = static_cast<int>(F + K);
  if (!state.fifoPreds) state.fifoPreds.emplace();
  state.fifoPreds->insert(state.fifoPreds->end(), result.confirmed.begin(), result.confirmed.end());

  if (state.fifoLength > config_.fifoLen) {
    // Pops at least a whole update period, so that the cache is not touched on every call, but no
    // more than the FIFO holds. With a limit of 40 and a period of 30, a FIFO of 50 frames pops 30
    // and keeps 20; one of 100 pops 60 and keeps 40.
    const int M = std::min(state.fifoLength,
                           std::max(config_.spkcacheUpdatePeriod, state.fifoLength - config_.fifoLen));
    const std::vector<float> poppedEmbeddings = slice(state.fifo, 0, sz(static_cast<long long>(M) * D));
    const std::vector<float> poppedPreds =
        slice(*state.fifoPreds, 0, std::min(state.fifoPreds->size(), sz(static_cast<long long>(M) * N)));
    // Comes before the cache step, so a compression in this same call fills its silence slots with
    // the updated mean.
    updateSilenceProfile(state, poppedEmbeddings, poppedPreds, M);
    state.fifo.erase(state.fifo.begin(),
                     state.fifo.begin() + static_cast<std::ptrdiff_t>(poppedEmbeddings.size()));
    state.fifoPreds->erase(state.fifoPreds->begin(),
                           state.fifoPreds->begin() + static_cast<std::ptrdiff_t>(poppedPreds.size()));
    state.fifoLength -= M;
    state.spkcache.insert(state.spkcache.end(), poppedEmbeddings.begin(), poppedEmbeddings.end());
    state.spkcacheLength += M;
    if (state.spkcachePreds) {
      state.spkcachePreds->insert(state.spkcachePreds->end(), poppedPreds.begin(), poppedPreds.end());
    }
    if (state.spkcacheLength > config_.spkcacheLen) {
      if (!state.spkcachePreds) {
        // The first overflow: the cache's earlier frames take the model's current view.
        std::vector<float> history = slice(preds, 0, sz(S * N));
        // S is still the cache length from before the pop, so S + M rows match the new
        // spkcacheLength.
        history.insert(history.end(), poppedPreds.begin(), poppedPreds.end());
        state.spkcachePreds = std::move(history);
      }
      compressSpkcache(state);
    }
  }
  return result;
}

void SortformerStateUpdater::updateSilenceProfile(SortformerStreamingState& state,
                                                  const std::vector<float>& embeddings,
                                                  const std::vector<float>& preds, int frameCount) const {
  for (int i = 0; i < frameCount; ++i) {
    float sum = 0;
    for (int k = 0; k < N; ++k) {
      const std::size_t at = sz(static_cast<long long>(i) * N + k);
      if (at < preds.size()) sum += preds[at];
    }
    if (!(sum < config_.silenceThreshold)) continue;
    const float count = static_cast<float>(state.silenceFrameCount);
    for (int d = 0; d < D; ++d) {
      float& mean = state.meanSilenceEmbedding[sz(d)];
      // Running mean: a mean of 2 over 3 frames and a new value of 6 give (2 * 3 + 6) / 4 = 3. The
      // count rises only after the loop, as every dimension needs the old one.
      mean = (mean * count + embeddings[sz(static_cast<long long>(i) * D + d)]) / (count + 1);
    }
    ++state.silenceFrameCount;
  }
}

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state) const {
  if (!state.spkcachePreds) return;
  const int T = state.spkcacheLength;
  const int L = config_.spkcacheLen;
  const int Z = config_.spkcacheSilFramesPerSpk;
  // L / N is an integer division: 190 slots over 4 speakers give 47 each, and a Z of 3 leaves a
  // share of 44. A rate of 0.75 then yields 33 frames.
  const float share = static_cast<float>(L / N) - static_cast<float>(Z);
  const int strong = static_cast<int>(config_.strongBoostRate * share);
  const int weak = static_cast<int>(config_.weakBoostRate * share);
  const int minPositive = static_cast<int>(config_.minPosScoresRate * share);

  const auto& preds = *state.spkcachePreds;
  auto scores = detail::logPredScores(preds, T, N, config_.predScoreThreshold);
  detail::disableLowScores(preds, scores, T, N, minPositive);
  // Frames from index L on lie past the capacity and are the latest to arrive. Disabled scores
  // stay at minus infinity whatever is added.
  for (std::size_t at = sz(static_cast<long long>(L) * N); at < scores.size(); ++at) {
    scores[at] += config_.scoresBoostLatest;
  }
  if (T >= 1) {
    if (strong >= 1) detail::boostTopKScores(scores, T, N, std::min(strong, T), 1.3862944f);
    // Ranks the scores as already boosted, so a frame chosen by both calls gains about 2.079.
    if (weak >= 1) detail::boostTopKScores(scores, T, N, std::min(weak, T), 0.6931472f);
  }
  // Adds Z made-up frames whose infinite scores outrank every real one, which reserves up to Z
  // slots per speaker. topKIndices reports them as disabled, and the loop below writes the silence
  // mean there and leaves their probabilities at zero.
  scores.insert(scores.end(), sz(static_cast<long long>(Z) * N), std::numeric_limits<float>::infinity());
  const auto slots = detail::topKIndices(scores, T + Z, N, L, Z, SortformerConfig::maxIndex);

  // Built aside because the loop still reads the old cache, and preds refers to the vector that is
  // replaced at the end.
  std::vector<float> cache(sz(static_cast<long long>(L) * D), 0.0f);
  std::vector<float> cachePreds(sz(static_cast<long long>(L) * N), 0.0f);
  for (int j = 0; j < L; ++j) {
    float* to = cache.data() + static_cast<std::ptrdiff_t>(j) * D;
    if (slots.disabled[sz(j)]) {
      std::copy(state.meanSilenceEmbedding.begin(), state.meanSilenceEmbedding.end(), to);
      continue;
    }
    const long long o = slots.indices[sz(j)];
    std::copy_n(state.spkcache.begin() + static_cast<std::ptrdiff_t>(o * D), D, to);
    std::copy_n(preds.begin() + static_cast<std::ptrdiff_t>(o * N), N,
                cachePreds.begin() + static_cast<std::ptrdiff_t>(j) * N);
  }
  state.spkcache = std::move(cache);
  state.spkcacheLength = L;
  state.spkcachePreds = std::move(cachePreds);
}

std::vector<float> SortformerStateUpdater::applySigmoid(const std::vector<float>& logits) {
  std::vector<float> out(logits.size());
  std::transform(logits.begin(), logits.end(), out.begin(),
                 [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
  return out;
}

}  // namespace rivulet
