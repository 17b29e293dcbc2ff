// The chunked driver: lays long audio out in chunks, decodes up to one chunk per worker at
// a time, files the chunks' tokens in chunk order and stitches them into one result.
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"

#include <algorithm>
#include <deque>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/DualDecodeArbitration.hpp"
#include "Rivulet/asr/longaudio/SeamGapRepair.hpp"
#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "Rivulet/asr/longaudio/StitchingTables.hpp"
#include "Rivulet/asr/longaudio/WindowParallelism.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"
#include "Rivulet/asr/longaudio/detail/WorkerThreads.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// The window length that process puts into the decoding context; window decoding, gap repair and
// dual-decode arbitration all get it from there.
constexpr std::int64_t kModelWindow = ASRConstants::maxModelSamples;

}  // namespace

ChunkProcessor::ChunkProcessor(const AudioSampleSource& sampleSource, std::int64_t totalSamples,
                               AppLogger logger, double overlapSeconds, std::int64_t melContextSamples,
                               std::int64_t noMelWarmupPrefixFrames)
    : layout_(sampleSource, totalSamples, {overlapSeconds, melContextSamples, noMelWarmupPrefixFrames}),
      logger_(std::move(logger)) {}

// Blocks the calling thread from planning to the finished result: plan the windows, see which are
// already decoded or being decoded, choose the parallelism, decode, stitch, then repair the seams.
// The decoder's settings and facts are read up front, so the plans, the pool and the repair all
// rest on one reading of them.
ASRResult ChunkProcessor::process(WindowDecoder& decoder, Clock::time_point startTime,
                                  const ProgressHandler& progressHandler, std::optional<Language> language,
                                  std::stop_token stop) const {
  const LongAudioSettings settings = decoder.longAudioSettings();
  const WindowDecoderFacts facts = decoder.facts();
  // The stop token is moved here, so later code must use context.stop; the parameter no longer
  // holds it.
  const WindowDecodingContext context{kModelWindow, language, std::move(stop)};
  const bool pauseAligned = !facts.melChunkContext && facts.pauseAlignedChunks;
  // The same test makes settledWindowPlans and reachingWindowEnd return nothing. Keep the three in
  // step: a run that goes this way makes no window plans, so plans announced for it would match
  // nothing it decodes.
  if (settings.dualDecodeArbitration && pauseAligned) {
    return processWithDualDecodeArbitration(decoder, {&decoder}, context, startTime, progressHandler);
  }

  const std::vector<ChunkWindowPlan> plans = windowPlans(facts);
  // Windows decoded early cost nothing now: the cores go to the others. Those an early
  // thread is still decoding cost nothing here either, but hold the cores it runs on.
  std::int64_t awaited = 0;
  // Runs parallel to plans, one flag for each window, and is false both for windows already held
  // and for those awaited. With six plans, three held and one awaited, it has two true entries, so
  // toDecode is 2 and awaited is 1.
  std::vector<bool> decodedHere;
  for (const ChunkWindowPlan& plan : plans) {
    const std::int64_t count = plan.readEnd - plan.readStart;
    const bool held = decoder.holdsWindow(sampleSource(), plan.readStart, count, plan.actualAudioFrames,
                                          plan.window, context);
    const bool waited = !held && decoder.awaitsWindow(sampleSource(), plan.readStart, count,
                                                      plan.actualAudioFrames, plan.window, context);
    awaited += waited ? 1 : 0;
    decodedHere.push_back(!held && !waited);
  }
  const auto toDecode = static_cast<std::int64_t>(std::count(decodedHere.begin(), decodedHere.end(), true));
  // A fresh reading: the load when the run starts, not when the recognizer was made. It
  // counts the early threads as this process's, not as other processes' load.
  const int freeCores = WindowParallelism::freeCores(settings.freeCores);
  // The one window left (after a release) takes every core the windows still finishing
  // elsewhere leave: a call of theirs on one thread does not bind its thread count.
  const bool alone = toDecode == 1;
  // Threads busy elsewhere are deducted only while a window is awaited, and the result is kept at
  // 1 or more: 8 free cores with 3 threads elsewhere leave 5, and with 10 elsewhere leave 1, not
  // -2.
  const WindowParallelism parallelism = WindowParallelism::choose(
      toDecode, settings.chunkConcurrency,
      alone ? std::max(settings.threadsPerCall, settings.loneWindowThreads) : settings.threadsPerCall,
      std::max(1, freeCores - (awaited > 0 ? decoder.threadsDecodingElsewhere() : 0)));
  // And a worker more for each window waited for, so that no wait holds up a window to
  // decode (the windows waited for come after those decoded early, just before the end).
  std::optional<WorkerPool> made = makeWorkerPool(decoder, parallelism.windowsAtOnce + awaited);
  // No pool comes back when the count is below 1 or a clone cannot be made. The run then goes on
  // with the given decoder alone, which decodes the windows one after another. The pool lives
  // until the end of process because the gap repair reuses its decoders.
  WorkerPool pool = made ? std::move(*made) : WorkerPool{{&decoder}, {}};
  const Clock::time_point decodeStart = Clock::now();
  std::vector<std::vector<FrameToken>> lists =
      decodeChunks(pool, plans, decodedHere, parallelism, context, progressHandler);
  const Clock::time_point mergeStart = Clock::now();
  std::optional<Clock::time_point> repairStart;
  // Counted before the lists are moved away. A single window has no seam, so the repair below is
  // skipped for it.
  const std::size_t windows = lists.size();
  const std::shared_ptr<const Vocabulary> vocabulary = decoder.vocabulary();
  std::vector<FrameToken> tokens = stitchWindows(std::move(lists), vocabulary);
  if (windows > 1) {
    repairStart = Clock::now();
    tokens = repairSeamGaps(tokens, decoder, pool, context, settings, vocabulary, settings.chunkConcurrency);
  }
  const auto ms = [](Clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
  };
  const Clock::time_point end = Clock::now();
  // Without a repair the merge is taken to end at the final reading, so the repair is logged as 0
  // ms.
  const Clock::time_point mergeEnd = repairStart.value_or(end);
  // Where the run's time went, apart from the driver's other messages.
  AppLogger("LongAudioRun")
      .debug(std::to_string(plans.size()) + " windows, " +
             std::to_string(static_cast<std::int64_t>(plans.size()) - toDecode) +
             " decoded before the run (" + std::to_string(awaited) + " of them finishing); " +
             std::to_string(toDecode) + " decoded " + std::to_string(parallelism.windowsAtOnce) +
             " at once on " + std::to_string(parallelism.threadsEach) + " threads each" +
             (parallelism.tailThreadsEach > 0
                  ? ", the last " + std::to_string(toDecode - parallelism.tailFrom) + " after them on " +
                        std::to_string(parallelism.tailThreadsEach)
                  : std::string()) +
             " in " + ms(mergeStart - decodeStart) + " ms; merge " + ms(mergeEnd - mergeStart) +
             " ms; seam-gap repair " + ms(end - mergeEnd) + " ms; " + std::to_string(freeCores) +
             " cores free");
  return buildResult(decoder, tokens, startTime);
}

// The order of the steps matters. Merging can leave timestamps that run backwards where two lists
// meet, so they are raised first, and the collapse of repeated seam words then works on times that
// do not decrease. For two or more lists the vocabulary must not be null, as it is dereferenced
// here; the shorter cases return before it is used.
std::vector<FrameToken> ChunkProcessor::stitchWindows(
    std::vector<std::vector<FrameToken>> lists, const std::shared_ptr<const Vocabulary>& vocabulary) const {
  if (lists.empty()) return {};
  if (lists.size() == 1) return enforceMonotonicTimestamps(std::move(lists.front()));
  const std::shared_ptr<const StitchingTables> tables = StitchingTables::sharedFor(vocabulary);
  std::vector<FrameToken> merged =
      mergeInOrder(lists, overlapSeconds(), tables->spliceSafe, tables->caseVariants, tables->punctuation);
  return collapseSeamWordDuplicates(enforceMonotonicTimestamps(std::move(merged)), *vocabulary,
                                    overlapSeconds());
}

// Repair for a caller without a pool: it wraps the decoder in a pool of one, which borrows it and
// owns no clones. The limit of 1 makes the runner take the default parallelism instead of asking
// for a choice based on free cores.
std::vector<FrameToken> ChunkProcessor::repairSeamGaps(
    const std::vector<FrameToken>& tokens, WindowDecoder& decoder, const WindowDecodingContext& context,
    const LongAudioSettings& settings, const std::shared_ptr<const Vocabulary>& vocabulary) const {
  WorkerPool single{{&decoder}, {}};
  return repairSeamGaps(tokens, decoder, single, context, settings, vocabulary, 1);
}

std::vector<FrameToken> ChunkProcessor::repairSeamGaps(const std::vector<FrameToken>& tokens,
                                                       WindowDecoder& decoder, WorkerPool& pool,
                                                       const WindowDecodingContext& context,
                                                       const LongAudioSettings& settings,
                                                       const std::shared_ptr<const Vocabulary>& vocabulary,
                                                       std::int64_t mostAtOnce) const {
  // A gap lies between two tokens, so with fewer than two there is nothing to repair, and the
  // tokens come back unchanged.
  if (tokens.size() <= 1 || !settings.seamGapRepair) return tokens;
  const SeamGapRepair repair(sampleSource(), totalSamples(), logger_);
  SeamGapRepairOptions options;
  options.minGapSeconds = settings.seamGapRepairMinGapSeconds;
  // Computed once, before the first pass, so all passes judge speech by the same threshold.
  options.speechRmsThreshold = repair.adaptiveSpeechRmsThreshold();
  // The gaps of a pass are independent: several of them are decoded side by side by the
  // windows' rule on the cores free then, on the pool's decoders and more clones as needed.
  const SeamGapRepair::PassRunner runner = [&](std::size_t count,
                                               const SeamGapRepair::GapDecoding& decodeGap) {
    // Chosen afresh for each pass, as the number of gaps and the free cores may have changed since
    // the last one. A single gap, or a limit below 2, skips the reading of free cores.
    const WindowParallelism parallelism =
        count < 2 || mostAtOnce < 2
            ? WindowParallelism{}
            : WindowParallelism::choose(static_cast<std::int64_t>(count), mostAtOnce, settings.threadsPerCall,
                                        WindowParallelism::freeCores(settings.freeCores));
    // Clones made here stay in the caller's pool for later passes. Growth has to end before the
    // threads start, because their tasks index pool.workers by reference and a push_back could
    // move its storage.
    while (static_cast<std::int64_t>(pool.workers.size()) < parallelism.windowsAtOnce) {
      std::unique_ptr<WindowDecoder> clone = decoder.makeWorkerClone();
      if (!clone) break;
      pool.workers.push_back(clone.get());
      pool.clones.push_back(std::move(clone));
    }
    // A refused clone lowers the parallelism but does not stop the repair: with 4 wanted, 2 in the
    // pool and no clone to be had, two gaps are decoded at once.
    const auto atOnce = static_cast<std::size_t>(
        std::min<std::int64_t>(parallelism.windowsAtOnce, static_cast<std::int64_t>(pool.workers.size())));
    if (atOnce < 2) {
      for (std::size_t i = 0; i < count; ++i) decodeGap(i, *pool.workers.front());
      return;
    }
    detail::WorkerThreads<std::size_t> threads(atOnce, context.stop);
    std::deque<std::size_t> free;
    for (std::size_t i = 0; i < atOnce; ++i) free.push_back(i);
    for (std::size_t i = 0; i < count; ++i) {
      detail::throwIfCancelled(context.stop);
      // Where the parallelism asks for it, all running gaps are collected before this one starts,
      // since threadsFor may give it a thread count that does not allow for others beside it.
      if (parallelism.waitsForTheOthers(static_cast<std::int64_t>(i))) {
        while (threads.pending() > 0) free.push_back(threads.next());
      }
      // With no decoder free, this blocks until a gap finishes; the task's return value is the
      // index of the decoder it releases. So no decoder works on two gaps at once.
      if (free.empty()) free.push_back(threads.next());
      const std::size_t worker = free.front();
      free.pop_front();
      // The indices are captured by value because the loop moves on while the task runs. The
      // thread count is worked out here, on the calling thread, when the task is made.
      threads.run(worker, [&, i, worker, threadsEach = parallelism.threadsFor(static_cast<std::int64_t>(i))](
                              std::stop_token) {
        const platform::ModelCallThreadLimit limit(threadsEach);
        decodeGap(i, *pool.workers[worker]);
        return worker;
      });
    }
    while (threads.pending() > 0) threads.next();
  };
  return repair.repair(tokens, runner, context, options, StitchingTables::sharedFor(vocabulary)->spliceSafe,
                       *vocabulary);
}

// Uses just one decoder, the first worker or else the given one, while the vocabulary and the
// final transcript come from the given decoder. The arbitration's tokens go straight into the
// result, without stitchWindows or the gap repair.
ASRResult ChunkProcessor::processWithDualDecodeArbitration(WindowDecoder& decoder,
                                                           const std::vector<WindowDecoder*>& workers,
                                                           const WindowDecodingContext& context,
                                                           Clock::time_point startTime,
                                                           const ProgressHandler& progressHandler) const {
  WindowDecoder& worker = workers.empty() ? decoder : *workers.front();
  const std::shared_ptr<const Vocabulary> vocabulary = decoder.vocabulary();
  const std::vector<FrameToken> tokens =
      DualDecodeArbitration(layout_).decode(worker, vocabulary, context, progressHandler);
  return buildResult(decoder, tokens, startTime);
}

std::vector<ChunkWindowPlan> ChunkProcessor::windowPlans(const WindowDecoderFacts& facts) const {
  std::optional<std::int64_t> speechEnd;
  if (facts.stopsAtSpeechEnd) speechEnd = layout_.speechEndSamples();
  return planWindows(facts, speechEnd);
}

// The windows that stay the same wherever speech turns out to end. If three windows are planned
// and the third reaches the end of the audio, the first two are returned.
std::vector<ChunkWindowPlan> ChunkProcessor::settledWindowPlans(const WindowDecoderFacts& facts,
                                                                const LongAudioSettings& settings) const {
  if (settings.dualDecodeArbitration && !facts.melChunkContext && facts.pauseAlignedChunks) return {};
  // The speech end moves only the window that reaches the end of the audio.
  std::vector<ChunkWindowPlan> plans = planWindows(facts, std::nullopt);
  std::erase_if(plans, [](const ChunkWindowPlan& plan) { return plan.window.isLastChunk; });
  return plans;
}

// The chunk end of the window that settledWindowPlans leaves out, planned without a speech end, so
// a run that does apply one may end that window elsewhere. None when no plan is marked as the last
// chunk.
std::optional<std::int64_t> ChunkProcessor::reachingWindowEnd(const WindowDecoderFacts& facts,
                                                              const LongAudioSettings& settings) const {
  if (settings.dualDecodeArbitration && !facts.melChunkContext && facts.pauseAlignedChunks)
    return std::nullopt;
  const std::vector<ChunkWindowPlan> plans = planWindows(facts, std::nullopt);
  if (plans.empty() || !plans.back().window.isLastChunk) return std::nullopt;
  return plans.back().chunkEnd;
}

// Walks the chunk starts in order and turns each into a window, until one reaches the end of the
// audio or the layout gives no plan. Empty audio yields no plans, as a start of 0 is not below a
// total of 0.
std::vector<ChunkWindowPlan> ChunkProcessor::planWindows(const WindowDecoderFacts& facts,
                                                         std::optional<std::int64_t> speechEnd) const {
  const std::int64_t total = totalSamples();
  const ChunkGeometry geometry = layout_.geometry(facts);
  const bool pauseAligned = !facts.melChunkContext && facts.pauseAlignedChunks;
  // A warm-up prefix of at least one sample selects silence-aligned starts even when the decoder
  // is not pause-aligned. Either way the list must hold at least one start, because front() is
  // called on it unchecked.
  const std::vector<ChunkStartDecision> starts =
      pauseAligned || geometry.warmupPrefixSamples >= 1
          ? layout_.silenceAlignedChunkStarts(geometry.chunkSamples, geometry.strideSamples,
                                              geometry.warmupPrefixSamples >= 1)
          : layout_.regularChunkStarts(geometry.strideSamples);
  std::vector<ChunkWindowPlan> plans;
  ChunkStartDecision decision = starts.front();
  std::int64_t index = 0;
  while (decision.start < total) {
    // The first window has no audio before it, so it gets neither prefix nor mel context. Later
    // prefixes are cut to what precedes the start: at sample 1000, a prefix of 1280 becomes 1000.
    const std::int64_t prefix =
        index > 0 && decision.useWarmupPrefix ? std::min(decision.start, geometry.warmupPrefixSamples) : 0;
    const std::optional<ChunkWindowPlan> plan = layout_.planChunkWindow(
        decision.start, prefix, index > 0 ? geometry.melContextSamples : 0, geometry.chunkSamples, speechEnd);
    if (!plan) break;
    plans.push_back(*plan);
    ++index;
    // Windows overlap, so a further start may still lie inside the audio. If a window starting at
    // 60 ends at 100 of 100 samples, a start at 90 would only decode its tail again.
    if (plan->chunkEnd >= total) break;
    // When the listed starts run out, the walk goes on by the stride from the last start, without
    // a warm-up prefix. This needs a positive stride, or the start would not advance.
    decision = index < static_cast<std::int64_t>(starts.size())
                   ? starts[static_cast<std::size_t>(index)]
                   : ChunkStartDecision{decision.start + geometry.strideSamples, false};
  }
  return plans;
}

// Returns one list for each plan, in plan order. Windows held or awaited take the same path
// through a worker as the rest; decodedHere affects only their thread count and the counting
// towards the tail. Samples are read on the calling thread, and cancellation is checked before
// each window.
std::vector<std::vector<FrameToken>> ChunkProcessor::decodeChunks(
    const WorkerPool& pool, const std::vector<ChunkWindowPlan>& plans, const std::vector<bool>& decodedHere,
    const WindowParallelism& parallelism, const WindowDecodingContext& context,
    const ProgressHandler& progressHandler) const {
  const std::int64_t total = totalSamples();
  // Results are filed by chunk index, so the order in which chunks finish plays no part.
  std::vector<std::optional<std::vector<FrameToken>>> results;
  {
    detail::WorkerThreads<TaskResult> threads(pool.workers.size(), context.stop);
    std::deque<std::int64_t> freeWorkers;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(pool.workers.size()); ++i)
      freeWorkers.push_back(i);
    // Files one finished window and frees its worker. It runs on the calling thread, as does all
    // other use of results and freeWorkers, so neither needs a lock.
    const auto collectNextResult = [&] {
      if (threads.pending() == 0) return;
      TaskResult finished = threads.next();
      results[static_cast<std::size_t>(finished.index)] = std::move(finished.tokens);
      freeWorkers.push_back(finished.workerIndex);
    };

    // The parallelism was chosen for toDecode windows, so its positions count those alone. With
    // two held windows followed by three to decode, the third plan is position 0, not 2.
    std::int64_t decoded = 0;  // windows decoded here so far
    for (std::int64_t index = 0; index < static_cast<std::int64_t>(plans.size()); ++index) {
      detail::throwIfCancelled(context.stop);
      const ChunkWindowPlan& plan = plans[static_cast<std::size_t>(index)];
      std::vector<float> buffer =
          detail::readSamples(sampleSource(), plan.readStart, plan.readEnd - plan.readStart);
      int threadsEach = parallelism.threadsEach;
      if (decodedHere[static_cast<std::size_t>(index)]) {
        if (parallelism.waitsForTheOthers(decoded)) {
          while (threads.pending() > 0) collectNextResult();
        }
        threadsEach = parallelism.threadsFor(decoded++);
      }
      if (freeWorkers.empty()) collectNextResult();
      const std::int64_t workerIndex = freeWorkers.front();
      freeWorkers.pop_front();
      WindowDecoder* worker = pool.workers[static_cast<std::size_t>(workerIndex)];
      // The slot is added before the task starts, so results has an entry for this index when the
      // task is collected. Tasks return their tokens instead of writing into the vector, so its
      // growth cannot disturb them.
      results.emplace_back();
      threads.run(static_cast<std::size_t>(workerIndex),
                  [worker, buffer = std::move(buffer), plan, context, index, workerIndex,
                   threadsEach](std::stop_token taskStop) mutable {
                    TaskResult result{index, {}, workerIndex};
                    // A window without samples still returns an empty list, which keeps its place
                    // in the order.
                    if (buffer.empty()) return result;
                    // Set inside the task, on the thread that makes the model calls, and undone at
                    // the end of its scope; the next task on this worker may have another thread
                    // count.
                    const platform::ModelCallThreadRaise raise(threadsEach);
                    const platform::ModelCallThreadLimit limit(threadsEach);
                    // The copy lets the task listen to the stop token its worker thread passes in,
                    // while the run's shared context stays as it is.
                    WindowDecodingContext taskContext = context;
                    taskContext.stop = std::move(taskStop);
                    result.tokens = detail::decodeWindowOrThrow(
                        *worker, std::move(buffer), plan.actualAudioFrames, plan.window, taskContext);
                    return result;
                  });

      // Progress is reported when a window is handed to a worker, not when it is decoded. A chunk
      // ending at sample 40000 of 160000 reports 0.25; the window that reaches the end reports
      // nothing, so 1.0 does not come from here.
      if (progressHandler && plan.chunkEnd < total) {
        const double fraction =
            static_cast<double>(std::min(plan.chunkEnd, total)) / static_cast<double>(total);
        progressHandler(std::clamp(fraction, 0.0, 1.0));
      }
      // Waiting here rather than in the next turn keeps the next window's samples from being read
      // and held while all workers are busy. After the last window the loop below collects what is
      // left.
      if (freeWorkers.empty() && index + 1 < static_cast<std::int64_t>(plans.size())) collectNextResult();
    }
    while (threads.pending() > 0) {
      detail::throwIfCancelled(context.stop);
      collectNextResult();
    }
  }

  std::vector<std::vector<FrameToken>> lists;
  for (auto& result : results) {
    if (result) lists.push_back(std::move(*result));
  }
  return lists;
}

// All or nothing: if one clone cannot be made, those already made are dropped and no pool is
// returned, whereas the gap repair carries on with what it has. The first worker is the caller's
// decoder, which is borrowed and must outlive the pool; clones owns the others.
std::optional<ChunkProcessor::WorkerPool> ChunkProcessor::makeWorkerPool(WindowDecoder& decoder,
                                                                         std::int64_t count) const {
  if (count < 1) return std::nullopt;
  WorkerPool pool;
  pool.workers.push_back(&decoder);
  if (count == 1) return pool;
  for (std::int64_t i = 1; i < count; ++i) {
    std::unique_ptr<WindowDecoder> clone = decoder.makeWorkerClone();
    if (!clone) return std::nullopt;
    pool.workers.push_back(clone.get());
    pool.clones.push_back(std::move(clone));
  }
  logger_.debug("ChunkProcessor using worker pool of size " + std::to_string(pool.workers.size()));
  return pool;
}

ASRResult ChunkProcessor::buildResult(const WindowDecoder& decoder, const std::vector<FrameToken>& tokens,
                                      Clock::time_point startTime) const {
  // Read before the transcript is built, so the time for that is not included.
  const double processingTime = std::chrono::duration<double>(Clock::now() - startTime).count();
  ASRResult result = decoder.transcriptOf(tokens);
  result.processingTime = processingTime;
  // The length of the whole audio, not of the speech found in it: 480000 samples at a rate of
  // 16000 give 30 seconds.
  result.duration = static_cast<double>(totalSamples()) / static_cast<double>(decoder.facts().sampleRate);
  return result;
}

}  // namespace rivulet
