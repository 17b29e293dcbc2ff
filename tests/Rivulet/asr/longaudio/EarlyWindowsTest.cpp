#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/EarlyWindows.hpp"
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowParallelism.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "tests/Rivulet/support/ForwardingWindowDecoder.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"
#include "tests/Rivulet/support/LossyWindowDecoder.hpp"

namespace rivulet {
namespace {

using testing::LossyWindowDecoder;

const ChunkingOptions kRecognizerChunking{ChunkProcessor::kRecognizerOverlapSeconds,
                                          ChunkProcessor::kRecognizerMelContextSamples,
                                          ChunkProcessor::kRecognizerWarmupPrefixFrames};

// Figures a probe's settings give instead of the machine's (0: the machine's): the cores
// free, the threads a call may take, the windows that may run at once.
struct ProbeOverrides {
  int freeCores = 0;
  int threadsPerCall = 0;
  std::int64_t chunkConcurrency = 0;
};

// Decodes with the wrapped decoder, counting the calls of it and its clones; fails the
// call whose window starts reading at `failAt`.
class ProbeDecoder final : public testing::ForwardingWindowDecoder {
 public:
  struct Counts {
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> lowestNiceness{100};
    std::mutex mutex;
    std::set<pid_t> threads;  // that decoded a window
    std::set<int> limits;     // the model call thread limits the windows were decoded under
  };

  ProbeDecoder(std::unique_ptr<WindowDecoder> inner, std::shared_ptr<Counts> counts,
               std::optional<std::int64_t> failAt = std::nullopt, ProbeOverrides overrides = {})
      : ForwardingWindowDecoder(std::move(inner)),
        counts_(std::move(counts)),
        failAt_(failAt),
        overrides_(overrides) {}

  LongAudioSettings longAudioSettings() const override {
    LongAudioSettings settings = inner().longAudioSettings();
    if (overrides_.freeCores > 0) settings.freeCores = overrides_.freeCores;
    if (overrides_.threadsPerCall > 0) settings.threadsPerCall = overrides_.threadsPerCall;
    if (overrides_.chunkConcurrency > 0) settings.chunkConcurrency = overrides_.chunkConcurrency;
    return settings;
  }
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override {
    return decoratedClone<ProbeDecoder>(counts_, failAt_, overrides_);
  }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    ++counts_->calls;
    const int running = ++counts_->running;
    int most = counts_->mostAtOnce;
    while (running > most && !counts_->mostAtOnce.compare_exchange_weak(most, running)) {
    }
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int lowest = counts_->lowestNiceness;
    while (niceness < lowest && !counts_->lowestNiceness.compare_exchange_weak(lowest, niceness)) {
    }
    {
      const std::lock_guard lock(counts_->mutex);
      counts_->threads.insert(gettid());
      counts_->limits.insert(platform::ModelCallThreadLimit::current());
    }
    struct Leave {
      Counts& counts;
      ~Leave() { --counts.running; }
    } leave{*counts_};
    if (failAt_ && window.globalFrameOffset * ASRConstants::samplesPerEncoderFrame == *failAt_)
      throw ASRError::processingFailed("window lost");
    return inner().decodeWindow(std::move(samples), actualAudioFrames, window, context);
  }

 private:
  std::shared_ptr<Counts> counts_;
  std::optional<std::int64_t> failAt_;
  ProbeOverrides overrides_;
};

// Whether this process may give a lowered thread its priority back, and set it `below` its
// own niceness.
bool mayRaiseLoweredThreads(int below = 0) {
  bool raised = false;
  std::thread([&] {
    const auto thread = static_cast<id_t>(gettid());
    const int normal = getpriority(PRIO_PROCESS, thread);
    raised = setpriority(PRIO_PROCESS, thread, normal + 1) == 0 &&
             setpriority(PRIO_PROCESS, thread, normal - below) == 0;
  }).join();
  return raised;
}

ASRConfig configWith(std::int64_t concurrency) {
  ASRConfig config;
  config.parallelChunkConcurrency = concurrency;
  return config;
}

std::unique_ptr<WindowDecoder> probing(const AsrManager& manager,
                                       std::shared_ptr<ProbeDecoder::Counts> counts,
                                       std::optional<std::int64_t> failAt = std::nullopt,
                                       ProbeOverrides overrides = {}) {
  return std::make_unique<ProbeDecoder>(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()),
                                        std::move(counts), failAt, overrides);
}

// A recording as the driver cuts it for `manager`'s windows: the processor over it (2 s of
// overlap, 1280 samples of mel context, no warm-up frames) and the windows it plans.
struct PlannedRecording {
  PlannedRecording(AsrManager& manager, const std::vector<float>& samples)
      : source(samples),
        processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0),
        plans(processor.windowPlans(AsrManagerWindowDecoder(manager).facts())) {}

  const ArrayAudioSampleSource source;
  const ChunkProcessor processor;
  const std::vector<ChunkWindowPlan> plans;
};

// The recording handed over in pieces of `piece` samples; with `paced`, each piece waits
// until the early windows have caught up with it, as a slow talker would.
void feed(EarlyWindows& early, const std::vector<float>& samples, std::size_t piece, bool paced) {
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    const std::size_t count = std::min(piece, samples.size() - at);
    early.append(std::span<const float>(samples).subspan(at, count));
    if (paced) early.waitUntilIdle();
  }
}

// The finished recording's run through the driver with `memo`, counting the decodes the
// run does itself.
ASRResult finishedRun(const AsrManager& manager, const std::vector<float>& samples,
                      const std::shared_ptr<WindowMemo>& memo,
                      const std::shared_ptr<ProbeDecoder::Counts>& counts) {
  const ArrayAudioSampleSource source(samples);
  const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"),
                                 kRecognizerChunking.overlapSeconds, kRecognizerChunking.melContextSamples,
                                 kRecognizerChunking.noMelWarmupPrefixFrames);
  MemoWindowDecoder decoder(probing(manager, counts), memo);
  return processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt);
}

void expectSameTranscript(const ASRResult& actual, const ASRResult& expected) {
  EXPECT_EQ(actual.text, expected.text);
  ASSERT_TRUE(actual.tokenTimings.has_value());
  ASSERT_EQ(actual.tokenTimings->size(), expected.tokenTimings->size());
  for (std::size_t i = 0; i < actual.tokenTimings->size(); ++i) {
    EXPECT_EQ((*actual.tokenTimings)[i].tokenId, (*expected.tokenTimings)[i].tokenId) << "token " << i;
    EXPECT_EQ((*actual.tokenTimings)[i].startTime, (*expected.tokenTimings)[i].startTime) << "token " << i;
  }
}

TEST(EarlyWindowsTest, ARecordingFedInPiecesGivesTheWholeFileTranscriptDecodingOnlyItsEndAfterwards) {
  struct Case {
    AsrModelVersion version;
    double seconds;
    std::size_t piece;
    bool paced;
  };
  const Case cases[] = {{AsrModelVersion::v3, 5, 1600, true},       // one window: nothing to decode early
                        {AsrModelVersion::v3, 20, 1600, true},      // capture-sized pieces
                        {AsrModelVersion::v3, 40, 4097, true},      // pieces across frame boundaries
                        {AsrModelVersion::v3, 70, 16000, false},    // as fast as it comes
                        {AsrModelVersion::v3, 120, 8000, true},     // the longest dictation
                        {AsrModelVersion::v2, 40, 1600, true},      // mel context, regular starts
                        {AsrModelVersion::v2, 70, 100000, false}};  // pieces longer than the layout step
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(asr_model_version::caseName(c.version)) + " " + std::to_string(c.seconds) +
                 " s in " + std::to_string(c.piece) + (c.paced ? " paced" : " at once"));
    const testing::Recording recording =
        testing::speech(c.seconds, static_cast<std::uint32_t>(c.seconds) + 3);
    AsrManager manager(configWith(2), testing::longAudioModels(c.version));

    // Today's road: the whole file, every window after the end.
    auto whole = std::make_shared<ProbeDecoder::Counts>();
    const ASRResult expected = finishedRun(manager, recording.samples, std::make_shared<WindowMemo>(), whole);

    auto earlyCounts = std::make_shared<ProbeDecoder::Counts>();
    EarlyWindows early(probing(manager, earlyCounts), kRecognizerChunking);
    feed(early, recording.samples, c.piece, c.paced);
    early.waitUntilIdle();
    early.finish();
    auto after = std::make_shared<ProbeDecoder::Counts>();
    const ASRResult result = finishedRun(manager, recording.samples, early.memo(), after);
    expectSameTranscript(result, expected);
    EXPECT_EQ(result.text, recording.text);

    // Every window is decoded once, early or after the end; only the end waits.
    EXPECT_EQ(earlyCounts->calls + after->calls, whole->calls);
    EXPECT_EQ(static_cast<int>(early.memo()->decodedCount()), earlyCounts->calls.load());
    if (c.paced) {
      const std::size_t windows = PlannedRecording(manager, recording.samples).plans.size();
      EXPECT_EQ(after->calls, c.seconds > 15 ? 1 : static_cast<int>(windows)) << "of " << windows;
    }
  }
}

TEST(EarlyWindowsTest, TheRecognizersRunTakesEarlyWindowsThroughTheChunkedTranscriber) {
  const testing::Recording recording = testing::speech(45, 11);
  AsrManager manager(configWith(2), testing::longAudioModels(AsrModelVersion::v3));
  TdtDecoderState state(manager.decoderLayerCount());
  const ASRResult expected = manager.transcribe(std::span<const float>(recording.samples), state);

  const std::unique_ptr<EarlyWindows> early = makeEarlyWindows(manager);
  ASSERT_NE(early, nullptr);
  feed(*early, recording.samples, 1600, true);
  early->finish();
  EXPECT_GE(early->memo()->decodedCount(), 2u);
  const std::unique_ptr<AsrManager> run = manager.makeWorkerClone();
  run->setChunkedTranscriber(chunkedTranscriberWith(early->memo()));
  expectSameTranscript(run->transcribe(std::span<const float>(recording.samples), state), expected);

  AsrManager empty;
  EXPECT_EQ(makeEarlyWindows(empty), nullptr) << "no models to decode with";
}

TEST(EarlyWindowsTest, WindowsWaitingTogetherRunSideBySideByTheDriversRuleAtTheRunsPriority) {
  const testing::Recording recording = testing::speech(70, 5);
  AsrManager manager(configWith(4), testing::longAudioModels(AsrModelVersion::v3));
  const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // Four steps below normal, not four more for each thread a lowered one started.
  const int lowered = std::min(normal + 4, 19);
  struct Case {
    ProbeOverrides overrides;
    const char* what;
  };
  // A quiet machine shares its cores out; a busy one runs every window that may run at once
  // on one thread each. Windows left over after a full round wait for it and take its cores
  // (five windows on four cores: four on one thread each, then one on four).
  const Case cases[] = {{{.freeCores = 8}, "quiet"},
                        {{.freeCores = 4, .threadsPerCall = 4, .chunkConcurrency = 4}, "quiet, four cores"},
                        {{.freeCores = 2}, "busy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto counts = std::make_shared<ProbeDecoder::Counts>();
    EarlyWindows early(probing(manager, counts, std::nullopt, c.overrides), kRecognizerChunking);
    // Everything at once: the recording got ahead, several windows are ready together.
    early.append(recording.samples);
    early.waitUntilIdle();
    const ProbeDecoder probe(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()), counts,
                             std::nullopt, c.overrides);
    const LongAudioSettings settings = probe.longAudioSettings();
    const WindowParallelism rule = WindowParallelism::choose(counts->calls, settings.chunkConcurrency,
                                                             settings.threadsPerCall, settings.freeCores);
    EXPECT_GE(counts->calls, 4);
    EXPECT_EQ(static_cast<int>(early.memo()->decodedCount()), counts->calls.load());
    const std::lock_guard lock(counts->mutex);
    EXPECT_EQ(static_cast<std::int64_t>(counts->threads.size()), rule.windowsAtOnce);
    std::set<int> limits;
    for (std::int64_t i = 0; i < counts->calls; ++i) limits.insert(rule.threadsFor(i));
    EXPECT_EQ(counts->limits, limits);
    if (c.overrides.threadsPerCall == 4) {
      EXPECT_EQ(counts->limits, (std::set<int>{1, 4}));
    }
    // Waiting together, they are behind the recording: they catch up at the run's
    // priority where this process may raise them, and stay lowered where not.
    EXPECT_EQ(counts->lowestNiceness, mayRaiseLoweredThreads() ? normal : lowered);
  }

  // A recording followed closely: one window at a time, on the cores free, below normal
  // priority.
  auto counts = std::make_shared<ProbeDecoder::Counts>();
  EarlyWindows early(probing(manager, counts, std::nullopt, {.freeCores = 8}), kRecognizerChunking);
  feed(early, recording.samples, 1600, true);
  EXPECT_EQ(counts->mostAtOnce, 1);
  EXPECT_EQ(counts->lowestNiceness, lowered);
  const std::lock_guard lock(counts->mutex);
  EXPECT_EQ(counts->limits,
            std::set<int>{WindowParallelism::choose(1, 4, manager.threadsPerCall(), 8).threadsEach});
}

TEST(EarlyWindowsTest, AWindowIsDecodedAsSoonAsTheAudioPassesItsEnd) {
  const testing::Recording recording = testing::speech(40, 21);
  AsrManager manager(configWith(2), testing::longAudioModels(AsrModelVersion::v2));
  const PlannedRecording planned(manager, recording.samples);
  ASSERT_GE(planned.plans.size(), 3u);
  for (const std::size_t window : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE("window " + std::to_string(window));
    auto counts = std::make_shared<ProbeDecoder::Counts>();
    EarlyWindows early(probing(manager, counts), kRecognizerChunking);
    const auto end = static_cast<std::size_t>(planned.plans[window].chunkEnd);
    // Up to its end the window may still reach the end of the recording.
    feed(early, std::vector<float>(recording.samples.begin(), recording.samples.begin() + end), 1600, true);
    EXPECT_EQ(early.memo()->decodedCount(), window);
    // One sample more, and it is decoded, not a layout step later.
    early.append(std::span<const float>(recording.samples).subspan(end, 1));
    early.waitUntilIdle();
    EXPECT_EQ(early.memo()->decodedCount(), window + 1);
  }
}

TEST(EarlyWindowsTest, SeamGapsFoundWhileRecordingAreRepairedEarlyAndTheRunFindsTheirWindows) {
  // Speech lost between 20 and 23.2 s: well before the end, in a window settled early.
  constexpr std::int64_t kFrom = 250;
  constexpr std::int64_t kTo = 290;
  for (const AsrModelVersion version : {AsrModelVersion::v3, AsrModelVersion::v2}) {
    SCOPED_TRACE(asr_model_version::caseName(version));
    const testing::Recording recording = testing::speech(60, 31);
    AsrManager manager(configWith(2), testing::longAudioModels(version));
    const auto lossy = [&](std::shared_ptr<LossyWindowDecoder::Repairs> repairs) {
      return std::make_unique<LossyWindowDecoder>(
          std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()),
          LossyWindowDecoder::Stretches{{kFrom, kTo}}, std::move(repairs));
    };
    const ArrayAudioSampleSource source(recording.samples);
    const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"),
                                   kRecognizerChunking.overlapSeconds, kRecognizerChunking.melContextSamples,
                                   kRecognizerChunking.noMelWarmupPrefixFrames);

    // The whole file: the repair after the last window gives lost words back.
    const auto wholeRepairs = std::make_shared<LossyWindowDecoder::Repairs>();
    const auto whole = lossy(wholeRepairs);
    const ASRResult expected = processor.process(*whole, ChunkProcessor::Clock::now(), {}, std::nullopt);
    ASSERT_GE(wholeRepairs->count, 1);
    const auto kept = std::count_if(recording.frames.begin(), recording.frames.end(),
                                    [](std::int64_t frame) { return frame < kFrom || frame >= kTo; });
    ASSERT_TRUE(expected.tokenTimings.has_value());
    EXPECT_GT(static_cast<std::int64_t>(expected.tokenTimings->size()), kept);

    const auto earlyRepairs = std::make_shared<LossyWindowDecoder::Repairs>();
    EarlyWindows early(lossy(earlyRepairs), kRecognizerChunking);
    feed(early, recording.samples, 8000, true);
    early.finish();
    EXPECT_GE(earlyRepairs->count, 1);
    const auto afterRepairs = std::make_shared<LossyWindowDecoder::Repairs>();
    MemoWindowDecoder run(lossy(afterRepairs), early.memo());
    expectSameTranscript(processor.process(run, ChunkProcessor::Clock::now(), {}, std::nullopt), expected);
    EXPECT_EQ(afterRepairs->count, 0) << "the gap's window was decoded while recording";
  }
}

TEST(EarlyWindowsTest, AWindowDecodedForOnePaddingNeverAnswersAnother) {
  const testing::Recording recording = testing::speech(10, 4);
  AsrManager manager(configWith(1), testing::longAudioModels(AsrModelVersion::v3));
  AsrManagerWindowDecoder plain(manager);
  const std::vector<float> samples(recording.samples.begin(), recording.samples.begin() + 96000);
  const std::int64_t frames = 96000 / ASRConstants::samplesPerEncoderFrame;
  TdtWindowOptions window;
  window.isLastChunk = true;
  // A chunk's window, padded to the full length, filed with no tokens.
  const auto memo = std::make_shared<WindowMemo>();
  const WindowMemo::Key chunk{samples, frames, window, std::nullopt, ASRConstants::maxModelSamples};
  ASSERT_TRUE(memo->claim(chunk));
  memo->fulfil(chunk, {});
  MemoWindowDecoder decoder(plain, memo);
  EXPECT_TRUE(decoder.decodeWindow(samples, frames, window, {})->empty()) << "the memo's answer";
  // The same samples in a repair's shorter window are decoded, not taken from the chunk.
  const WindowDecodingContext shorter{120000, std::nullopt, {}};
  const auto repaired = decoder.decodeWindow(samples, frames, window, shorter);
  ASSERT_TRUE(repaired.has_value());
  EXPECT_EQ(testing::idsOf(*repaired), testing::idsOf(*plain.decodeWindow(samples, frames, window, shorter)));
  EXPECT_FALSE(repaired->empty());
}

// Where a decoding thread waits until the test lets it go, and the test sees it arrive.
class WindowGate {
 public:
  // Notes the arrival and waits for release(); false when `stop` ends the wait first.
  bool hold(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.notify_all();
    return changed_.wait(lock, stop, [&] { return released_; });
  }
  void waitUntilStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool started_ = false;
  bool released_ = false;
};

// Decodes nothing until the test lets it go (or, when `heedsStop`, until stopped), then
// reports a cancellation.
class StalledDecoder final : public testing::ForwardingWindowDecoder {
 public:
  StalledDecoder(std::unique_ptr<WindowDecoder> inner, bool heedsStop)
      : ForwardingWindowDecoder(std::move(inner)), heedsStop_(heedsStop) {}
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override { return nullptr; }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float>, std::int64_t,
                                                      const TdtWindowOptions&,
                                                      const WindowDecodingContext& context) override {
    gate_.hold(heedsStop_ ? context.stop : std::stop_token{});
    throw CancellationError();
  }
  void waitUntilStarted() { gate_.waitUntilStarted(); }
  void release() { gate_.release(); }

 private:
  const bool heedsStop_;
  WindowGate gate_;
};

TEST(EarlyWindowsTest, ACancelledRecordingDropsItsEarlyWindows) {
  const testing::Recording recording = testing::speech(70, 9);
  AsrManager manager(configWith(2), testing::longAudioModels(AsrModelVersion::v3));
  auto whole = std::make_shared<ProbeDecoder::Counts>();
  const ASRResult expected = finishedRun(manager, recording.samples, std::make_shared<WindowMemo>(), whole);

  // Windows decoded before the cancel reach no run.
  auto counts = std::make_shared<ProbeDecoder::Counts>();
  EarlyWindows early(probing(manager, counts), kRecognizerChunking);
  feed(early, recording.samples, 16000, true);
  ASSERT_GE(early.memo()->decodedCount(), 3u);
  early.cancel();
  EXPECT_EQ(early.memo()->decodedCount(), 0u);
  early.append(recording.samples);
  early.waitUntilIdle();
  EXPECT_EQ(early.memo()->decodedCount(), 0u) << "nothing after the cancel";
  auto after = std::make_shared<ProbeDecoder::Counts>();
  expectSameTranscript(finishedRun(manager, recording.samples, early.memo(), after), expected);
  EXPECT_EQ(after->calls, whole->calls);

  // The window in progress is stopped, not waited for.
  auto stalled = std::make_unique<StalledDecoder>(
      std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()), true);
  StalledDecoder& stalledRef = *stalled;
  auto stopped = std::make_unique<EarlyWindows>(std::move(stalled), kRecognizerChunking);
  stopped->append(std::span<const float>(recording.samples).first(20 * 16000));
  stalledRef.waitUntilStarted();
  stopped->cancel();
  stopped.reset();  // joins the thread: the stalled window ended with the cancel
}

TEST(EarlyWindowsTest, TheRunAfterTheEndDecodesAWindowStillInProgressItselfWhereItsPriorityStaysLow) {
  const testing::Recording recording = testing::speech(40, 17);
  AsrManager manager(configWith(2), testing::longAudioModels(AsrModelVersion::v3));
  auto whole = std::make_shared<ProbeDecoder::Counts>();
  const ASRResult expected = finishedRun(manager, recording.samples, std::make_shared<WindowMemo>(), whole);

  // The early thread yields to everything else and its priority cannot be raised: a run
  // waiting for it could wait as long as the machine is busy. This one never ends on its own.
  auto stalled = std::make_unique<StalledDecoder>(
      std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()), false);
  StalledDecoder& stalledRef = *stalled;
  EarlyWindows early(std::move(stalled), kRecognizerChunking, std::nullopt, [] { return false; });
  early.append(recording.samples);
  stalledRef.waitUntilStarted();
  early.finish();
  auto after = std::make_shared<ProbeDecoder::Counts>();
  expectSameTranscript(finishedRun(manager, recording.samples, early.memo(), after), expected);
  EXPECT_EQ(after->calls, whole->calls);
  stalledRef.release();
}

// Holds its first window until the test lets it go, then decodes it, noting the niceness
// it finishes at; stops (as a cancellation) when asked to.
class GatedDecoder final : public testing::ForwardingWindowDecoder {
 public:
  explicit GatedDecoder(std::unique_ptr<WindowDecoder> inner) : ForwardingWindowDecoder(std::move(inner)) {}
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override { return nullptr; }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    bool first = false;
    {
      const std::lock_guard lock(mutex_);
      first = ++calls_ == 1;
    }
    if (first) {
      if (!gate_.hold(context.stop)) throw CancellationError();
      const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      const std::lock_guard lock(mutex_);
      finishedAt_ = niceness;
    }
    return inner().decodeWindow(std::move(samples), actualAudioFrames, window, context);
  }
  void waitUntilStarted() { gate_.waitUntilStarted(); }
  void release() { gate_.release(); }
  int calls() {
    std::unique_lock lock(mutex_);
    return calls_;
  }
  std::optional<int> finishedAt() {
    std::unique_lock lock(mutex_);
    return finishedAt_;
  }

 private:
  WindowGate gate_;
  std::mutex mutex_;
  int calls_ = 0;
  std::optional<int> finishedAt_;
};

TEST(EarlyWindowsTest, AWindowInProgressAtTheEndFinishesAtTheRunsPriorityAndTheRunTakesIt) {
  const testing::Recording recording = testing::speech(40, 19);
  AsrManager manager(configWith(1), testing::longAudioModels(AsrModelVersion::v3));
  auto whole = std::make_shared<ProbeDecoder::Counts>();
  const ASRResult expected = finishedRun(manager, recording.samples, std::make_shared<WindowMemo>(), whole);
  const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));

  // A run at normal priority (the default), and one above it.
  for (const int above : {0, 3}) {
    SCOPED_TRACE(above);
    const bool mayRaise = mayRaiseLoweredThreads(above);
    auto gated =
        std::make_unique<GatedDecoder>(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()));
    GatedDecoder& gate = *gated;
    EarlyWindows early(
        std::move(gated), kRecognizerChunking, std::nullopt,
        above == 0 ? nullptr
                   : EarlyWindows::raisingTo(normal - above, platform::RaisedPriority::raiseBySetpriority));
    early.append(recording.samples);
    gate.waitUntilStarted();
    early.finish();
    // Kept, the window holds its core: the run's calls leave it to it.
    const std::vector<int> held = platform::detail::processorsHeldBeside();
    gate.release();
    auto after = std::make_shared<ProbeDecoder::Counts>();
    expectSameTranscript(finishedRun(manager, recording.samples, early.memo(), after), expected);
    if (mayRaise) {
      EXPECT_EQ(held.size(), 1u);
      // Not decoded twice: the run waited for the window, which ran on at the run's priority.
      EXPECT_EQ(gate.calls(), 1);
      EXPECT_EQ(early.memo()->foundCount(), 1u);
      EXPECT_EQ(after->calls + 1, whole->calls.load());
      ASSERT_TRUE(gate.finishedAt().has_value());
      EXPECT_EQ(*gate.finishedAt(), normal - above);
    } else {
      EXPECT_EQ(after->calls, whole->calls.load()) << "stopped and left to the run";
    }
  }
  EXPECT_EQ(platform::detail::processorsHeldBeside(), std::vector<int>{}) << "held after the window ended";
}

// The raise of a run at normal priority, counting its calls.
struct CountedRaise {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::function<bool()> raise() const {
    return [calls = calls,
            raise = EarlyWindows::raisingTo(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())),
                                            platform::RaisedPriority::raiseBySetpriority)] {
      ++*calls;
      return raise();
    };
  }
};

TEST(EarlyWindowsTest, EarlyWorkThatFellBehindCatchesUpAtTheRunsPriority) {
  // Regular starts: where each window ends does not move as the audio goes on.
  const testing::Recording recording = testing::speech(55, 29);
  AsrManager manager(configWith(1), testing::longAudioModels(AsrModelVersion::v2));
  auto whole = std::make_shared<ProbeDecoder::Counts>();
  const ASRResult expected = finishedRun(manager, recording.samples, std::make_shared<WindowMemo>(), whole);
  const PlannedRecording planned(manager, recording.samples);
  ASSERT_GE(planned.plans.size(), 4u);
  const auto total = static_cast<std::int64_t>(recording.samples.size());
  const std::int64_t first = planned.plans[0].chunkEnd;
  const std::int64_t second = planned.plans[1].chunkEnd;
  const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  const bool mayRaise = mayRaiseLoweredThreads();

  // The first window is held in progress (the machine is busy) while the audio goes on;
  // each step appends up to a sample count and says whether the early work is behind then.
  struct Step {
    std::int64_t upTo;
    bool behind;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the next window ends one sample later",
       {{first + 1, false}, {second - 1, false}, {second, false}, {second + 1, true}}},
      {"the rest of the recording at once", {{first + 1, false}, {total, true}}},
      {"several windows complete at the first look", {{second + 1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CountedRaise raise;
    auto gated =
        std::make_unique<GatedDecoder>(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()));
    GatedDecoder& gate = *gated;
    EarlyWindows early(std::move(gated), kRecognizerChunking, std::nullopt, raise.raise());
    std::int64_t at = 0;
    for (const Step& step : c.steps) {
      early.append(std::span<const float>(recording.samples)
                       .subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(step.upTo - at)));
      at = step.upTo;
      // The first window is laid out (and the early work found behind or not) before it starts.
      gate.waitUntilStarted();
      EXPECT_EQ(*raise.calls, step.behind ? 1 : 0) << "at " << at;
    }
    gate.release();
    feed(early, std::vector<float>(recording.samples.begin() + at, recording.samples.end()), 1600, false);
    early.waitUntilIdle();
    early.finish();
    // Caught up: every window that ends before the recording was decoded early, and the run
    // decodes only the last one, to the whole file's transcript.
    EXPECT_EQ(early.memo()->decodedCount(), planned.plans.size() - 1);
    auto after = std::make_shared<ProbeDecoder::Counts>();
    expectSameTranscript(finishedRun(manager, recording.samples, early.memo(), after), expected);
    EXPECT_EQ(after->calls, 1);
    EXPECT_EQ(*raise.calls, 1) << "raised once, not again at the end";
    // The window held while the work fell behind went on at the run's priority.
    if (mayRaise) {
      ASSERT_TRUE(gate.finishedAt().has_value());
      EXPECT_EQ(*gate.finishedAt(), normal);
    }
  }
}

TEST(EarlyWindowsTest, TheRecognizersRunTakesAWindowStillInProgressThoughNothingIsDecodedYet) {
  // Two windows: the first is held in progress at the end, none is decoded.
  const testing::Recording recording = testing::speech(20, 23);
  AsrManager manager(configWith(1), testing::longAudioModels(AsrModelVersion::v3));
  TdtDecoderState state(manager.decoderLayerCount());
  const ASRResult expected = manager.transcribe(std::span<const float>(recording.samples), state);
  // A dictation of one window leaves nothing to take: the engine's own recognizer serves.
  EarlyWindows single(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()),
                      kRecognizerChunking);
  single.append(std::span<const float>(recording.samples).first(10 * 16000));
  single.waitUntilIdle();
  single.finish();
  EXPECT_EQ(recognizerTakingEarlyWindows(manager, single.memo()), nullptr);

  const bool mayRaise = mayRaiseLoweredThreads();
  auto gated =
      std::make_unique<GatedDecoder>(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()));
  GatedDecoder& gate = *gated;
  EarlyWindows early(std::move(gated), kRecognizerChunking);
  early.append(recording.samples);
  gate.waitUntilStarted();
  early.finish();
  ASSERT_EQ(early.memo()->decodedCount(), 0u);
  const std::unique_ptr<AsrManager> run = recognizerTakingEarlyWindows(manager, early.memo());
  gate.release();
  if (!mayRaise) {
    EXPECT_EQ(run, nullptr) << "the window was stopped and left to the run: nothing to take";
    return;
  }
  ASSERT_NE(run, nullptr);
  expectSameTranscript(run->transcribe(std::span<const float>(recording.samples), state), expected);
  EXPECT_EQ(gate.calls(), 1);
  EXPECT_EQ(early.memo()->foundCount(), 1u) << "taken, not decoded a second time";
}

TEST(EarlyWindowsTest, AWindowThatFailedEarlyFailsTheRunAsItWouldHaveAfterTheEnd) {
  const testing::Recording recording = testing::speech(45, 13);
  AsrManager manager(configWith(2), testing::longAudioModels(AsrModelVersion::v2));
  const PlannedRecording planned(manager, recording.samples);
  ASSERT_GE(planned.plans.size(), 3u);
  const std::int64_t second =
      planned.plans[1].window.globalFrameOffset * ASRConstants::samplesPerEncoderFrame;

  // Today: the run fails with the window's error.
  std::string failure;
  try {
    ProbeDecoder failing(std::make_unique<AsrManagerWindowDecoder>(manager.makeWorkerClone()),
                         std::make_shared<ProbeDecoder::Counts>(), second);
    planned.processor.process(failing, ChunkProcessor::Clock::now(), {}, std::nullopt);
  } catch (const ASRError& error) {
    failure = error.what();
  }
  ASSERT_FALSE(failure.empty());

  // Early: the failure is kept, and the run over the finished recording (whose own decoder
  // would succeed) reports it rather than leaving a gap or quietly decoding again.
  auto counts = std::make_shared<ProbeDecoder::Counts>();
  EarlyWindows early(probing(manager, counts, second), kRecognizerChunking);
  feed(early, recording.samples, 16000, true);
  early.finish();
  try {
    finishedRun(manager, recording.samples, early.memo(), std::make_shared<ProbeDecoder::Counts>());
    ADD_FAILURE() << "the run succeeded";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()), failure);
  }
}

}  // namespace
}  // namespace rivulet
