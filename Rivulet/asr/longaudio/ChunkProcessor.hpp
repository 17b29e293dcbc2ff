// Transcription of audio longer than one model window: the audio is cut into overlapping
// chunks, the chunks are decoded on a pool of recognizers that share the loaded models,
// and the chunks' token lists are stitched back into one stream, cleaned at the seams and
// repaired where speech fell between two chunks.
//
// A value over a sample source it does not own: the source must outlive the processor
// and every call on it. No operation changes the processor. The merging and clean-up
// operations are pure functions, safe from any thread; the decoding operations run on
// the calling thread (chunk tasks on threads of their own, all joined before the call
// returns) and may run concurrently with each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/core/Language.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
#include "Rivulet/asr/Vocabulary.hpp"

namespace rivulet {

class AsrManager;

class ChunkProcessor {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives the fraction of the audio handed to decoding so far, on the calling thread.
  using ProgressHandler = std::function<void(double progress)>;
  // Ids where a token list may be cut and joined without splitting a word.
  using SpliceSafeIds = std::unordered_set<std::int64_t>;
  // Token id to the canonical id of its case variants.
  using CaseVariantIds = std::unordered_map<std::int64_t, std::int64_t>;

  struct ChunkStartDecision {
    std::int64_t start = 0;        // sample where the chunk's own audio begins
    bool useWarmupPrefix = false;  // decode it after a warm-up prefix of earlier audio
    friend bool operator==(const ChunkStartDecision&, const ChunkStartDecision&) = default;
  };

  // Every length a multiple of 1280 samples (one encoder frame).
  struct ChunkLayout {
    std::int64_t chunkSamples = 0;         // audio per chunk, left context included
    std::int64_t strideSamples = 0;        // distance between nominal chunk starts
    std::int64_t melContextSamples = 0;    // left context in use; 0 without mel context
    std::int64_t warmupPrefixSamples = 0;  // 0 unless a warm-up prefix is allowed
    friend bool operator==(const ChunkLayout&, const ChunkLayout&) = default;
  };

  // One decoded chunk, filed by its launch index.
  struct TaskResult {
    std::int64_t index = 0;
    std::vector<FrameToken> tokens;
    std::int64_t workerIndex = 0;
  };

  // Recognizers decoding chunks side by side: workers[0] is the calling recognizer, the
  // others are clones owned by the pool (sharing the calling one's models).
  struct WorkerPool {
    std::vector<AsrManager*> workers;
    std::vector<std::unique_ptr<AsrManager>> clones;
  };

  // Where one chunk reads and how its window sits on the whole audio's frame line.
  struct ChunkWindowPlan {
    std::int64_t readStart = 0;
    std::int64_t readEnd = 0;
    std::int64_t chunkEnd = 0;  // end of the chunk's own audio, before the speech-end cut
    std::int64_t actualAudioFrames = 0;
    TdtWindowOptions window;
  };

  // What the dual-decode probe measured for one candidate layout.
  struct ProbeStatistics {
    std::int64_t tokenCount = 0;
    float confidenceSum = 0;  // summed in token order
    // confidenceSum / tokenCount; negative infinity without tokens.
    float meanConfidence() const;
  };
  enum class DualDecodeLayout { a, b, c };

  // The recognizer's settings: overlap 2.0 s, mel context 1280 samples, no warm-up prefix.
  static constexpr double kRecognizerOverlapSeconds = 2.0;
  static constexpr std::int64_t kRecognizerMelContextSamples = 1280;
  static constexpr std::int64_t kRecognizerWarmupPrefixFrames = 0;

  ChunkProcessor(const AudioSampleSource& sampleSource, std::int64_t totalSamples, AppLogger logger,
                 double overlapSeconds, std::int64_t melContextSamples, std::int64_t noMelWarmupPrefixFrames);

  const AudioSampleSource& sampleSource() const { return *sampleSource_; }
  std::int64_t totalSamples() const { return totalSamples_; }
  double overlapSeconds() const { return overlapSeconds_; }

  // ---- Chunk layout and chunk starts. Operations that read samples throw the sample
  // source's error and return nothing partial. ----

  ChunkLayout chunkLayout(bool melChunkContext, std::optional<AsrModelVersion> modelVersion) const;
  // The chunk length minus the overlap (at most half a chunk, whole frames), in whole
  // frames and at least one frame.
  std::int64_t strideSamples(std::int64_t chunkSamples) const;
  // Where the trailing silence begins: the end of the last 1280-sample block (counted back
  // from the end) whose RMS reaches 0.0005; totalSamples when the audio is silent
  // throughout.
  std::int64_t speechEndSamples() const;
  // 0, stride, 2 × stride, ... below totalSamples; no warm-up prefixes.
  std::vector<ChunkStartDecision> regularChunkStarts(std::int64_t strideSamples) const;
  // The grid's starts, each moved to the quietest nearby frame when one is clearly quieter
  // than its surroundings, and kept overlapping the previous chunk by at least 6 frames.
  std::vector<ChunkStartDecision> silenceAlignedChunkStarts(std::int64_t chunkSamples,
                                                            std::int64_t strideSamples,
                                                            bool canUseWarmupPrefix) const;
  // True when sound (a 320-sample block with RMS ≥ 0.003) follows within 0.2 s of `start`,
  // or the audio ends first.
  bool shouldUseWarmupPrefix(std::int64_t start) const;
  // Mean-square energy of [center − half, center + half) clipped to the audio; 0 when empty.
  float boundaryEnergyScore(std::int64_t centeredAt, std::int64_t halfWindowSamples) const;

  // ---- The chunked driver ----

  // Transcribes the whole source with `recognizer` (which must have models loaded) and up
  // to config.parallelChunkConcurrency − 1 clones of it; hands the job to the dual-decode
  // path when the configuration asks for it, the recognizer decodes without mel context
  // and its models are v3. `progressHandler` (may be empty) hears after each launched chunk
  // that ends before the audio does. Throws the sample source's and the decoding's errors,
  // ASRError::processingFailed for a hypothesis whose arrays disagree, and
  // CancellationError once `stop` is requested; no chunk task outlives the call.
  ASRResult process(AsrManager& recognizer, Clock::time_point startTime,
                    const ProgressHandler& progressHandler, std::optional<Language> language,
                    std::stop_token stop = {}) const;

  // The chunk whose own audio starts at `start`, read after `prefix` samples of earlier
  // audio (a warm-up whose tokens are withheld) or, without one, after melContextSamples
  // of context. With a speech end, a chunk reaching the end of the audio is widened
  // backwards to fill its window and stops reading at the speech end. None when nothing
  // of the chunk is left to read.
  std::optional<ChunkWindowPlan> planChunkWindow(std::int64_t start, std::int64_t prefix,
                                                 std::int64_t melContextSamples, std::int64_t chunkSamples,
                                                 std::optional<std::int64_t> speechEnd) const;

  // [recognizer] for a count of 1, [recognizer, count − 1 clones] above; none for a count
  // below 1 or when the recognizer has no models to share.
  std::optional<WorkerPool> makeWorkerPool(AsrManager& recognizer, std::int64_t count) const;

  // ---- Merging and seam clean-up (pure) ----

  // Stitches two neighbouring chunk lists at their overlap: a matched run (or a common
  // subsequence) of equal tokens within half the overlap in time, else a cut at the
  // midpoint of the overlap, moved to splice-safe tokens when the set is given.
  std::vector<FrameToken> mergeChunks(const std::vector<FrameToken>& left,
                                      const std::vector<FrameToken>& right,
                                      const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                      const std::optional<CaseVariantIds>& caseVariantIds) const;
  // Of two adjacent words equal apart from letter case and within the overlap of each
  // other, keeps the lower-case one (unless the first ends a sentence).
  std::vector<FrameToken> collapseSeamWordDuplicates(const std::vector<FrameToken>& tokens,
                                                     const Vocabulary& vocabulary) const;
  // Each timestamp raised to at least the one before it.
  static std::vector<FrameToken> enforceMonotonicTimestamps(std::vector<FrameToken> tokens);
  // Ids of word-initial pieces and of pieces made only of punctuation or symbols; none for
  // an empty vocabulary (an empty set when no piece qualifies).
  static std::optional<SpliceSafeIds> spliceSafeTokenIds(const Vocabulary& vocabulary);
  static bool isSpliceSafePiece(std::string_view piece);
  // Ids whose pieces are equal after lower-casing, mapped to the group's lower-case id
  // (else its smallest id); none when the vocabulary has no case variants.
  static std::optional<CaseVariantIds> caseVariantCanonicalIds(const Vocabulary& vocabulary);

  // ---- Seam-gap repair ----

  // Re-decodes, with `recognizer`, stretches between consecutive tokens of at least
  // minGapSeconds whose audio holds at least 0.5 s above speechRmsThreshold, and inserts
  // the tokens found inside them (at most 32 gaps, three passes). Throws the sample
  // source's and the decoding's errors.
  std::vector<FrameToken> repairSeamGaps(const std::vector<FrameToken>& tokens, AsrManager& recognizer,
                                         std::int64_t decoderLayers, std::int64_t maxModelSamples,
                                         double minGapSeconds, float speechRmsThreshold,
                                         const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                         const Vocabulary& vocabulary, std::optional<Language> language,
                                         std::stop_token stop = {}) const;
  // 0.3 × the 75th percentile of the non-silent frames' RMS, within [0.0005, 0.008].
  float adaptiveSpeechRmsThreshold() const;
  // 0.08 s for each whole frame from `from` before `to` whose RMS is above the threshold.
  double speechLikeSeconds(std::int64_t from, std::int64_t to, float threshold) const;

  // ---- Dual-decode arbitration ----

  // Probes the first chunks of three layouts (silence-aligned, silence-aligned with
  // warm-up, regular), keeps the layout the probe favours and decodes the rest with it,
  // one chunk after another on workers[0] (or `recognizer`). Throws as `process`.
  ASRResult processWithDualDecodeArbitration(AsrManager& recognizer, const std::vector<AsrManager*>& workers,
                                             std::int64_t decoderLayers, std::int64_t maxModelSamples,
                                             std::optional<AsrModelVersion> modelVersion,
                                             Clock::time_point startTime,
                                             const ProgressHandler& progressHandler,
                                             std::optional<Language> language,
                                             std::stop_token stop = {}) const;
  // The tokens of the chunk whose own audio starts at chunkStart, decoded after
  // warmupSamples of earlier audio (widened backwards when it is the final chunk) from a
  // fresh decoder state; the read stops at the speech end.
  std::vector<FrameToken> decodeOneChunk(std::int64_t chunkStart, std::int64_t chunkIndex,
                                         std::int64_t chunkSamples, std::int64_t warmupSamples,
                                         std::int64_t speechEndSamples, AsrManager& recognizer,
                                         std::int64_t decoderLayers, std::int64_t maxModelSamples,
                                         std::optional<Language> language, std::stop_token stop = {}) const;
  // The arbitration rule over the probe's measurements.
  static DualDecodeLayout chooseDualDecodeLayout(const ProbeStatistics& a, const ProbeStatistics& b,
                                                 const ProbeStatistics& c, float cAgreement);
  // The share of layout A's probe tokens that layout C has with the same id within
  // toleranceFrames (each A token counted once); 1 without A tokens.
  static float probeAgreement(const std::vector<std::vector<FrameToken>>& a,
                              const std::vector<std::vector<FrameToken>>& c, std::int64_t toleranceFrames);

 private:
  struct IndexedToken {
    std::int64_t index = 0;
    FrameToken token;
    double start = 0;
    double end = 0;
  };

  std::vector<FrameToken> mergeUsingMatches(const std::vector<std::pair<std::int64_t, std::int64_t>>& matches,
                                            const std::vector<IndexedToken>& overlapLeft,
                                            const std::vector<IndexedToken>& overlapRight,
                                            const std::vector<FrameToken>& left,
                                            const std::vector<FrameToken>& right,
                                            const std::optional<SpliceSafeIds>& spliceSafeTokenIds) const;
  // The launch loop of `process`: decodes chunk after chunk on the pool's free workers and
  // returns their token lists in chunk order.
  std::vector<std::vector<FrameToken>> decodeChunks(const WorkerPool& pool, const ChunkLayout& layout,
                                                    const std::vector<ChunkStartDecision>& starts,
                                                    std::optional<std::int64_t> speechEnd,
                                                    std::int64_t decoderLayers,
                                                    const ProgressHandler& progressHandler,
                                                    std::optional<Language> language,
                                                    const std::stop_token& stop) const;
  // mergeChunks folded over the chunks in order, the running result on the left.
  std::vector<FrameToken> mergeInOrder(const std::vector<std::vector<FrameToken>>& chunks,
                                       const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                       const std::optional<CaseVariantIds>& caseVariantIds) const;
  // Stable: tokens of equal timestamps keep their order.
  static void sortByTimestamp(std::vector<FrameToken>& tokens);
  static std::optional<std::int64_t> wordInitialIndex(const std::vector<FrameToken>& tokens,
                                                      std::int64_t endingAt, const SpliceSafeIds& safeIds);
  static bool popSeamWord(std::vector<FrameToken>& tokens, const SpliceSafeIds& safeIds);

  // The tokens of one re-decoded gap (empty when neither window yields any).
  std::vector<FrameToken> redecodeGap(const std::vector<FrameToken>& current, std::size_t gapIndex,
                                      std::int64_t gapStart, std::int64_t gapEnd, AsrManager& recognizer,
                                      std::int64_t decoderLayers, std::int64_t maxModelSamples,
                                      const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                      const Vocabulary& vocabulary, std::optional<Language> language,
                                      const std::stop_token& stop) const;
  // The text, timings and confidence of the final tokens, computed on `recognizer`.
  ASRResult buildResult(AsrManager& recognizer, const std::vector<FrameToken>& tokens,
                        Clock::time_point startTime) const;
  // Mean-square energy of [from, to) clipped to the audio, read in one piece.
  float meanSquareEnergy(std::int64_t from, std::int64_t to) const;
  // [from, from + count) of the source in a zero-filled buffer of `count` samples.
  std::vector<float> readSamples(std::int64_t from, std::int64_t count) const;

  const AudioSampleSource* sampleSource_;
  std::int64_t totalSamples_;
  AppLogger logger_;
  double overlapSeconds_;
  std::int64_t melContextSamples_;
  std::int64_t noMelWarmupPrefixFrames_;
};

}  // namespace rivulet
