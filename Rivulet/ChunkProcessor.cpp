// The chunked driver: lays long audio out in chunks, decodes up to one chunk per worker at
// a time, files the chunks' tokens in chunk order and stitches them into one result.
#include "Rivulet/ChunkProcessor.hpp"

#include <algorithm>
#include <deque>

#include "Rivulet/ASRConstants.hpp"
#include "Rivulet/ASRError.hpp"
#include "Rivulet/AsrManager.hpp"
#include "Rivulet/detail/Cancellation.hpp"
#include "Rivulet/detail/ChunkWindowDecoder.hpp"
#include "Rivulet/detail/WorkerThreads.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t kModelWindow = ASRConstants::maxModelSamples;
constexpr const char* kMisalignedArrays = "Token, timestamp, and confidence arrays are misaligned";

// What one chunk reads and how its window sits on the whole audio's frame line.
struct ChunkPlan {
  std::int64_t readStart = 0;
  std::int64_t readEnd = 0;
  // At most one of this and a prefix is in use. The context is read but left out of the frame
  // count given to the decoder, whereas a prefix is counted.
  std::int64_t contextSamples = 0;  // mel context ahead of the chunk's own audio
  std::int64_t chunkEnd = 0;        // before trimming: reaching totalSamples makes it the last chunk
  // Set only when the chunk re-reads earlier audio as a prefix; counted in frames of the whole
  // audio, not of the window.
  std::optional<std::int64_t> emitAfterFrame;
};

struct LaunchGeometry {
  ChunkProcessor::ChunkLayout layout;
  std::int64_t totalSamples = 0;
  bool trimming = false;  // the final chunk widens backwards and stops at the speech end
  std::int64_t speechEnd = 0;
};

// None when nothing of the chunk is left to decode.
std::optional<ChunkPlan> planChunk(const LaunchGeometry& geometry, std::int64_t index,
                                   const ChunkProcessor::ChunkStartDecision& decision) {
  // All positions here are samples of the whole audio. The read range is the prefix or mel context
  // followed by the chunk's own part, which begins at the decision's start.
  const ChunkProcessor::ChunkLayout& layout = geometry.layout;
  const std::int64_t total = geometry.totalSamples;
  const std::int64_t start = decision.start;
  // The first chunk has nothing before it. Capping the prefix at start keeps the read from going
  // below sample 0.
  std::int64_t prefix = index > 0 && decision.useWarmupPrefix ? std::min(start, layout.warmupPrefixSamples) : 0;
  if (geometry.trimming) {
    // The last chunk re-reads earlier audio so that the model sees a full window of real
    // sound rather than appended zeros.
    const std::int64_t window = std::max(layout.chunkSamples - prefix, kFrame);
    const std::int64_t remaining = std::min(total, geometry.speechEnd) - start;
    // Applies only when the chunk would reach the end of the audio, has earlier audio to re-read
    // and still has speech of its own.
    if (start + window >= total && start > 0 && remaining > 0) {
      // Room is the whole frames left in the chunk after the remaining speech. With a chunk of 100
      // frames, 30 frames of speech left and a start at frame 50, room is 70 and the look-back is
      // min(70, 50) = 50 frames. Rounding both down keeps the look-back a multiple of a frame.
      const std::int64_t room = (layout.chunkSamples - remaining) / kFrame;
      const std::int64_t lookBack = std::min(room * kFrame, start / kFrame * kFrame);
      // Only ever lengthens the prefix; a longer warm-up prefix stays. As the look-back fits in
      // the free room, the shortened window still covers the remaining speech.
      if (room >= 1 && lookBack > prefix) prefix = lookBack;
    }
  }
  ChunkPlan plan;
  // A prefix uses up part of the chunk size, so the chunk's own part shrinks by as much, but to no
  // less than one frame, so that it still advances.
  plan.chunkEnd = start + std::max(layout.chunkSamples - prefix, kFrame);
  plan.readEnd = std::min(plan.chunkEnd, total);
  if (start >= plan.readEnd) return std::nullopt;
  if (geometry.trimming && plan.chunkEnd >= total) plan.readEnd = std::min(plan.readEnd, geometry.speechEnd);
  // Checked again because the cut to the speech end can leave nothing: a last chunk that starts in
  // the trailing silence yields no plan, which ends the launch loop.
  if (start >= plan.readEnd) return std::nullopt;
  plan.contextSamples = prefix == 0 && index > 0 ? layout.melContextSamples : 0;
  plan.readStart = start - std::max(prefix, plan.contextSamples);
  if (prefix > 0) plan.emitAfterFrame = start / kFrame;
  return plan;
}

}  // namespace

ASRResult ChunkProcessor::process(AsrManager& recognizer, Clock::time_point startTime,
                                  const ProgressHandler& progressHandler, std::optional<Language> language,
                                  std::stop_token stop) const {
  const ASRConfig& config = recognizer.config();
  // The pool is all or nothing: if a clone cannot be made, the whole job runs on the caller's
  // recognizer alone.
  std::optional<WorkerPool> made = makeWorkerPool(recognizer, std::max<std::int64_t>(config.parallelChunkConcurrency, 1));
  WorkerPool pool = made ? std::move(*made) : WorkerPool{{&recognizer}, {}};
  const std::int64_t decoderLayers = recognizer.decoderLayerCount();
  const bool melContext = recognizer.melChunkContext();
  const std::optional<AsrModelVersion> version = recognizer.modelVersion();
  // Arbitration replaces the whole chunk loop below, and only for v3 without mel context.
  if (config.dualDecodeArbitration && !melContext && version == AsrModelVersion::v3) {
    return processWithDualDecodeArbitration(recognizer, pool.workers, decoderLayers, kModelWindow, version, startTime,
                                            progressHandler, language, stop);
  }

  LaunchGeometry geometry;
  geometry.layout = chunkLayout(melContext, version);
  geometry.totalSamples = totalSamples_;
  // Silence-aligned starts serve v3 without mel context and every layout with a warm-up prefix;
  // the rest advance by the fixed stride.
  const std::vector<ChunkStartDecision> starts =
      (!melContext && version == AsrModelVersion::v3) || geometry.layout.warmupPrefixSamples >= 1
          ? silenceAlignedChunkStarts(geometry.layout.chunkSamples, geometry.layout.strideSamples,
                                      geometry.layout.warmupPrefixSamples >= 1)
          : regularChunkStarts(geometry.layout.strideSamples);
  geometry.trimming = version == AsrModelVersion::v3 || version == AsrModelVersion::tdtJa;
  geometry.speechEnd = geometry.trimming ? speechEndSamples() : totalSamples_;

  // Results are filed by chunk index, so the order in which chunks finish plays no part.
  std::vector<std::optional<std::vector<FrameToken>>> results;
  {
    // Tasks hold plain pointers to the pool's recognizers, so the pool is declared before this
    // block and outlives the threads.
    detail::WorkerThreads<TaskResult> threads(pool.workers.size(), stop);
    std::deque<std::int64_t> freeWorkers;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(pool.workers.size()); ++i) freeWorkers.push_back(i);
    // Takes one finished task, files its tokens and gives its worker back. It runs only on the
    // launching thread, as do all other accesses to results and freeWorkers, so neither needs a
    // lock.
    const auto collectNextResult = [&] {
      if (threads.pending() == 0) return;
      TaskResult finished = threads.next();
      results[static_cast<std::size_t>(finished.index)] = std::move(finished.tokens);
      freeWorkers.push_back(finished.workerIndex);
    };

    ChunkStartDecision decision = starts.front();
    std::int64_t index = 0;
    while (decision.start < totalSamples_) {
      detail::throwIfCancelled(stop);
      const std::optional<ChunkPlan> plan = planChunk(geometry, index, decision);
      if (!plan) break;
      std::vector<float> buffer = readSamples(plan->readStart, plan->readEnd - plan->readStart);
      if (freeWorkers.empty()) collectNextResult();
      const std::int64_t workerIndex = freeWorkers.front();
      freeWorkers.pop_front();
      AsrManager* worker = pool.workers[static_cast<std::size_t>(workerIndex)];

      // Measured before the buffer is moved into the task below, after which its size here no
      // longer tells the length.
      const std::int64_t bufferLength = static_cast<std::int64_t>(buffer.size());
      TdtWindowOptions window;
      window.contextFrameAdjustment = plan->contextSamples / kFrame;
      window.isLastChunk = plan->chunkEnd >= totalSamples_;
      // The window's frame 0 is its first sample read, context or prefix included.
      window.globalFrameOffset = plan->readStart / kFrame;
      window.emitTokensAfterGlobalFrame = plan->emitAfterFrame;
      // With a prefix, decoding begins at the window's first frame, so the re-read audio is
      // decoded too, while emitTokensAfterGlobalFrame marks where the chunk's own part begins.
      if (plan->emitAfterFrame) window.initialTimeIndexOverride = 0;
      const std::int64_t actualFrames = detail::framesCovering(bufferLength - plan->contextSamples);
      // Adds the slot for this index before the task starts, so that filing results[index] finds
      // it whatever order the tasks finish in.
      results.emplace_back();
      // Captures by value because the loop's locals are gone or changed while the task runs. No
      // worker gets a second task before its first is collected.
      threads.run(static_cast<std::size_t>(workerIndex), [worker, decoderLayers, buffer = std::move(buffer), actualFrames, window, language, index,
                    workerIndex](std::stop_token taskStop) mutable {
        TaskResult result{index, {}, workerIndex};
        if (buffer.empty()) return result;
        std::optional<std::vector<FrameToken>> tokens = detail::decodeChunkWindow(
            *worker, decoderLayers, std::move(buffer), kModelWindow, actualFrames, window, language, taskStop);
        if (!tokens) throw ASRError::processingFailed(kMisalignedArrays);
        result.tokens = std::move(*tokens);
        return result;
      });
      ++index;

      // Reported when a chunk is launched, not when it is decoded: an end at sample 240000 of
      // 960000 gives 0.25. The last chunk reports nothing here.
      if (progressHandler && plan->chunkEnd < totalSamples_) {
        const double fraction = static_cast<double>(std::min(plan->chunkEnd, totalSamples_)) /
                                static_cast<double>(totalSamples_);
        progressHandler(std::clamp(fraction, 0.0, 1.0));
      }
      if (plan->chunkEnd >= totalSamples_) break;
      // Past the end of the planned starts, chunks go on at the plain stride and without a warm-up
      // prefix.
      decision = index < static_cast<std::int64_t>(starts.size())
                     ? starts[static_cast<std::size_t>(index)]
                     : ChunkStartDecision{decision.start + geometry.layout.strideSamples, false};
      // Waiting here, before the next chunk is planned and read, limits the chunks in flight to
      // the number of workers.
      if (freeWorkers.empty()) collectNextResult();
    }
    while (threads.pending() > 0) {
      detail::throwIfCancelled(stop);
      collectNextResult();
    }
  }

  std::vector<std::vector<FrameToken>> lists;
  // Goes by chunk index, which the merge below needs since it joins neighbours from left to right.
  // A chunk without tokens still contributes an empty list.
  for (auto& result : results) {
    if (result) lists.push_back(std::move(*result));
  }
  std::vector<FrameToken> tokens;
  // One chunk has no seams, so merging and repair are skipped. With no chunk at all the tokens
  // stay empty and still go through buildResult.
  if (lists.size() == 1) {
    tokens = enforceMonotonicTimestamps(std::move(lists.front()));
  } else if (lists.size() > 1) {
    const std::shared_ptr<const Vocabulary> vocabulary = recognizer.vocabulary();
    const std::optional<SpliceSafeIds> safeIds = spliceSafeTokenIds(*vocabulary);
    const std::optional<CaseVariantIds> canonicalIds = caseVariantCanonicalIds(*vocabulary);
    std::vector<FrameToken> merged = lists.front();
    for (std::size_t i = 1; i < lists.size(); ++i) merged = mergeChunks(merged, lists[i], safeIds, canonicalIds);
    // Timestamps are put in order first, so the search for duplicated words at the seams sees an
    // ordered list.
    tokens = collapseSeamWordDuplicates(enforceMonotonicTimestamps(std::move(merged)), *vocabulary);
    if (tokens.size() > 1 && config.seamGapRepair) {
      const float threshold = adaptiveSpeechRmsThreshold();
      // Decodes again on the first worker, the caller's recognizer; every chunk task has been
      // collected by now, so none still uses it.
      tokens = repairSeamGaps(tokens, *pool.workers.front(), decoderLayers, kModelWindow,
                              config.seamGapRepairMinGapSeconds, threshold, safeIds, *vocabulary, language, stop);
    }
  }
  return buildResult(recognizer, tokens, startTime);
}

// The first worker is the caller's recognizer, borrowed and not owned; only the clones belong to
// the pool. A count of 3 gives the recognizer and two clones.
std::optional<ChunkProcessor::WorkerPool> ChunkProcessor::makeWorkerPool(AsrManager& recognizer,
                                                                         std::int64_t count) const {
  if (count < 1) return std::nullopt;
  WorkerPool pool;
  pool.workers.push_back(&recognizer);
  if (count == 1) return pool;
  for (std::int64_t i = 1; i < count; ++i) {
    std::unique_ptr<AsrManager> clone = recognizer.makeWorkerClone();
    if (!clone) return std::nullopt;
    // Moving the unique_ptr on the next line does not move the recognizer it owns, so this pointer
    // stays valid as long as the pool keeps its clones.
    pool.workers.push_back(clone.get());
    pool.clones.push_back(std::move(clone));
  }
  logger_.debug("ChunkProcessor using worker pool of size " + std::to_string(pool.workers.size()));
  return pool;
}

// Splits the tokens into four parallel arrays in which entry i of each describes the same token,
// so all four must be filled together.
ASRResult ChunkProcessor::buildResult(AsrManager& recognizer, const std::vector<FrameToken>& tokens,
                                      Clock::time_point startTime) const {
  std::vector<std::int64_t> ids, timestamps, durations;
  std::vector<float> confidences;
  for (const FrameToken& token : tokens) {
    ids.push_back(token.token);
    timestamps.push_back(token.timestamp);
    confidences.push_back(token.confidence);
    durations.push_back(token.duration);
  }
  ASRResult result;
  // Taken before the conversion to text and timings, so their cost is not included.
  result.processingTime = std::chrono::duration<double>(Clock::now() - startTime).count();
  result.text = recognizer.convertTokensToText(ids);
  result.tokenTimings = recognizer.createTokenTimings(ids, timestamps, confidences, durations);
  // Text of nothing but whitespace counts as empty for the confidence, even when there are tokens.
  const bool isEmpty = platform::unicode::trimWhitespace(result.text).empty();
  result.confidence = recognizer.calculateConfidence(static_cast<std::int64_t>(ids.size()), isEmpty, confidences);
  // The length of the whole audio, including any silence that trimming left undecoded: 480000
  // samples at a rate of 16000 give 30 seconds.
  result.duration = static_cast<double>(totalSamples_) / static_cast<double>(recognizer.config().sampleRate);
  return result;
}

}  // namespace rivulet
