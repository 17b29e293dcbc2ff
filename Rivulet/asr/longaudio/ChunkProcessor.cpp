// The chunked driver: lays long audio out in chunks, decodes up to one chunk per worker at
// a time, files the chunks' tokens in chunk order and stitches them into one result.
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"

#include <algorithm>
#include <deque>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/asr/longaudio/detail/ChunkWindowDecoder.hpp"
#include "Rivulet/asr/longaudio/detail/WorkerThreads.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t kModelWindow = ASRConstants::maxModelSamples;

}  // namespace

ASRResult ChunkProcessor::process(AsrManager& recognizer, Clock::time_point startTime,
                                  const ProgressHandler& progressHandler, std::optional<Language> language,
                                  std::stop_token stop) const {
  const ASRConfig& config = recognizer.config();
  std::optional<WorkerPool> made =
      makeWorkerPool(recognizer, recognizer.effectiveChunkConcurrency());
  WorkerPool pool = made ? std::move(*made) : WorkerPool{{&recognizer}, {}};
  const std::int64_t decoderLayers = recognizer.decoderLayerCount();
  const bool melContext = recognizer.melChunkContext();
  const std::optional<AsrModelVersion> version = recognizer.modelVersion();
  if (config.dualDecodeArbitration && !melContext && version == AsrModelVersion::v3) {
    return processWithDualDecodeArbitration(recognizer, pool.workers, decoderLayers, kModelWindow, version,
                                            startTime, progressHandler, language, stop);
  }

  const ChunkLayout layout = chunkLayout(melContext, version);
  const std::vector<ChunkStartDecision> starts =
      (!melContext && version == AsrModelVersion::v3) || layout.warmupPrefixSamples >= 1
          ? silenceAlignedChunkStarts(layout.chunkSamples, layout.strideSamples,
                                      layout.warmupPrefixSamples >= 1)
          : regularChunkStarts(layout.strideSamples);
  // These versions stop decoding where the trailing silence begins.
  std::optional<std::int64_t> speechEnd;
  if (version == AsrModelVersion::v3 || version == AsrModelVersion::tdtJa) speechEnd = speechEndSamples();

  std::vector<std::vector<FrameToken>> lists =
      decodeChunks(pool, layout, starts, speechEnd, decoderLayers, progressHandler, language, stop);
  std::vector<FrameToken> tokens;
  if (lists.size() == 1) {
    tokens = enforceMonotonicTimestamps(std::move(lists.front()));
  } else if (lists.size() > 1) {
    const std::shared_ptr<const Vocabulary> vocabulary = recognizer.vocabulary();
    const std::optional<SpliceSafeIds> safeIds = spliceSafeTokenIds(*vocabulary);
    const std::optional<CaseVariantIds> canonicalIds = caseVariantCanonicalIds(*vocabulary);
    tokens = collapseSeamWordDuplicates(
        enforceMonotonicTimestamps(mergeInOrder(lists, safeIds, canonicalIds)), *vocabulary);
    if (tokens.size() > 1 && config.seamGapRepair) {
      const float threshold = adaptiveSpeechRmsThreshold();
      tokens =
          repairSeamGaps(tokens, *pool.workers.front(), decoderLayers, kModelWindow,
                         config.seamGapRepairMinGapSeconds, threshold, safeIds, *vocabulary, language, stop);
    }
  }
  return buildResult(recognizer, tokens, startTime);
}

std::vector<std::vector<FrameToken>> ChunkProcessor::decodeChunks(
    const WorkerPool& pool, const ChunkLayout& layout, const std::vector<ChunkStartDecision>& starts,
    std::optional<std::int64_t> speechEnd, std::int64_t decoderLayers, const ProgressHandler& progressHandler,
    std::optional<Language> language, const std::stop_token& stop) const {
  // Results are filed by chunk index, so the order in which chunks finish plays no part.
  std::vector<std::optional<std::vector<FrameToken>>> results;
  {
    detail::WorkerThreads<TaskResult> threads(pool.workers.size(), stop);
    std::deque<std::int64_t> freeWorkers;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(pool.workers.size()); ++i)
      freeWorkers.push_back(i);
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
      const std::int64_t prefix =
          index > 0 && decision.useWarmupPrefix ? std::min(decision.start, layout.warmupPrefixSamples) : 0;
      const std::optional<ChunkWindowPlan> plan = planChunkWindow(
          decision.start, prefix, index > 0 ? layout.melContextSamples : 0, layout.chunkSamples, speechEnd);
      if (!plan) break;
      std::vector<float> buffer = readSamples(plan->readStart, plan->readEnd - plan->readStart);
      if (freeWorkers.empty()) collectNextResult();
      const std::int64_t workerIndex = freeWorkers.front();
      freeWorkers.pop_front();
      AsrManager* worker = pool.workers[static_cast<std::size_t>(workerIndex)];
      results.emplace_back();
      threads.run(static_cast<std::size_t>(workerIndex),
                  [worker, decoderLayers, buffer = std::move(buffer), plan = *plan, language, index,
                   workerIndex](std::stop_token taskStop) mutable {
                    TaskResult result{index, {}, workerIndex};
                    if (buffer.empty()) return result;
                    std::optional<std::vector<FrameToken>> tokens =
                        detail::decodeChunkWindow(*worker, decoderLayers, std::move(buffer), kModelWindow,
                                                  plan.actualAudioFrames, plan.window, language, taskStop);
                    if (!tokens) throw ASRError::processingFailed(detail::kMisalignedArraysMessage);
                    result.tokens = std::move(*tokens);
                    return result;
                  });
      ++index;

      if (progressHandler && plan->chunkEnd < totalSamples_) {
        const double fraction =
            static_cast<double>(std::min(plan->chunkEnd, totalSamples_)) / static_cast<double>(totalSamples_);
        progressHandler(std::clamp(fraction, 0.0, 1.0));
      }
      if (plan->chunkEnd >= totalSamples_) break;
      decision = index < static_cast<std::int64_t>(starts.size())
                     ? starts[static_cast<std::size_t>(index)]
                     : ChunkStartDecision{decision.start + layout.strideSamples, false};
      if (freeWorkers.empty()) collectNextResult();
    }
    while (threads.pending() > 0) {
      detail::throwIfCancelled(stop);
      collectNextResult();
    }
  }

  std::vector<std::vector<FrameToken>> lists;
  for (auto& result : results) {
    if (result) lists.push_back(std::move(*result));
  }
  return lists;
}

std::optional<ChunkProcessor::ChunkWindowPlan> ChunkProcessor::planChunkWindow(
    std::int64_t start, std::int64_t prefix, std::int64_t melContextSamples, std::int64_t chunkSamples,
    std::optional<std::int64_t> speechEnd) const {
  const std::int64_t total = totalSamples_;
  // The chunk reaches the end of the recording: it is the last window of the stream, even
  // when reading back below makes it end (at the speech end) before the recording does.
  const bool reachesEnd = start + std::max(chunkSamples - prefix, kFrame) >= total;
  if (speechEnd && reachesEnd && start > 0) {
    // The last chunk re-reads earlier audio so that the model sees a full window of real
    // sound rather than appended zeros.
    const std::int64_t remaining = std::min(total, *speechEnd) - start;
    const std::int64_t room = (chunkSamples - remaining) / kFrame;
    const std::int64_t lookBack = std::min(room * kFrame, start / kFrame * kFrame);
    if (remaining > 0 && room >= 1 && lookBack > prefix) prefix = lookBack;
  }
  ChunkWindowPlan plan;
  plan.chunkEnd = start + std::max(chunkSamples - prefix, kFrame);
  plan.readEnd = std::min(plan.chunkEnd, total);
  if (speechEnd && plan.chunkEnd >= total) plan.readEnd = std::min(plan.readEnd, *speechEnd);
  if (start >= plan.readEnd) return std::nullopt;
  const std::int64_t context = prefix == 0 ? melContextSamples : 0;
  plan.readStart = start - std::max(prefix, context);
  plan.actualAudioFrames = detail::framesCovering(plan.readEnd - plan.readStart - context);
  plan.window.contextFrameAdjustment = context / kFrame;
  plan.window.isLastChunk = reachesEnd;
  // The window's frame 0 is its first sample read, context or prefix included.
  plan.window.globalFrameOffset = plan.readStart / kFrame;
  if (prefix > 0) {
    // Tokens of the earlier audio belong to the previous chunk.
    plan.window.emitTokensAfterGlobalFrame = start / kFrame;
    plan.window.initialTimeIndexOverride = 0;
  }
  return plan;
}

std::optional<ChunkProcessor::WorkerPool> ChunkProcessor::makeWorkerPool(AsrManager& recognizer,
                                                                         std::int64_t count) const {
  if (count < 1) return std::nullopt;
  WorkerPool pool;
  pool.workers.push_back(&recognizer);
  if (count == 1) return pool;
  for (std::int64_t i = 1; i < count; ++i) {
    std::unique_ptr<AsrManager> clone = recognizer.makeWorkerClone();
    if (!clone) return std::nullopt;
    pool.workers.push_back(clone.get());
    pool.clones.push_back(std::move(clone));
  }
  logger_.debug("ChunkProcessor using worker pool of size " + std::to_string(pool.workers.size()));
  return pool;
}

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
  result.processingTime = std::chrono::duration<double>(Clock::now() - startTime).count();
  result.text = recognizer.convertTokensToText(ids);
  result.tokenTimings = recognizer.createTokenTimings(ids, timestamps, confidences, durations);
  const bool isEmpty = platform::unicode::trimWhitespace(result.text).empty();
  result.confidence =
      recognizer.calculateConfidence(static_cast<std::int64_t>(ids.size()), isEmpty, confidences);
  result.duration = static_cast<double>(totalSamples_) / static_cast<double>(recognizer.config().sampleRate);
  return result;
}

}  // namespace rivulet
