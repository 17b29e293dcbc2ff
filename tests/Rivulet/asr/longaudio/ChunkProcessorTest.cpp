#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowParallelism.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/Rivulet/support/ForwardingWindowDecoder.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"
#include "tests/Rivulet/support/LossyWindowDecoder.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Reads = std::vector<std::pair<std::int64_t, std::int64_t>>;

ASRConfig configWith(std::int64_t concurrency, bool seamGapRepair = true) {
  ASRConfig config;
  config.parallelChunkConcurrency = concurrency;
  config.seamGapRepair = seamGapRepair;
  return config;
}

// The whole transcript: text, every token at the frame it was said, duration.
void expectTranscript(const ASRResult& result, const testing::Recording& recording) {
  EXPECT_EQ(result.text, recording.text);
  EXPECT_DOUBLE_EQ(result.duration, static_cast<double>(recording.samples.size()) / 16000);
  ASSERT_TRUE(result.tokenTimings.has_value());
  ASSERT_EQ(result.tokenTimings->size(), recording.tokens.size());
  for (std::size_t i = 0; i < recording.tokens.size(); ++i) {
    const TokenTiming& timing = (*result.tokenTimings)[i];
    EXPECT_EQ(timing.tokenId, recording.tokens[i]) << "token " << i;
    // One frame of emission delay.
    EXPECT_NEAR(timing.startTime,
                static_cast<double>(std::max<std::int64_t>(recording.frames[i] - 1, 0)) * 0.08, 1e-9)
        << "token " << i;
  }
}

// `seconds` of speech, a recognizer of `version` running four windows at once, and the
// processor over the recording as the long-audio run makes it.
struct RecordedRun {
  explicit RecordedRun(double seconds, std::uint32_t seed = 1, AsrModelVersion version = AsrModelVersion::v3)
      : recording(testing::speech(seconds, seed)),
        manager(configWith(4), testing::longAudioModels(version)),
        source(recording.samples),
        processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0) {}

  const testing::Recording recording;
  AsrManager manager;
  const ArrayAudioSampleSource source;
  const ChunkProcessor processor;
};

// The memo's key of a window of `recording` decoded as the run decodes it.
WindowMemo::Key memoKeyOf(const testing::Recording& recording, const ChunkWindowPlan& plan) {
  return WindowMemo::Key{std::vector<float>(recording.samples.begin() + plan.readStart,
                                            recording.samples.begin() + plan.readEnd),
                         plan.actualAudioFrames, plan.window, std::nullopt};
}

// Files `plan`'s window in `memo` as an early thread does: claimed, decoded by `decoder` and
// fulfilled. False when the window was already claimed.
bool decodeEarly(WindowMemo& memo, AsrManagerWindowDecoder& decoder, const testing::Recording& recording,
                 const ChunkWindowPlan& plan) {
  const WindowMemo::Key key = memoKeyOf(recording, plan);
  if (!memo.claim(key)) return false;
  memo.fulfil(key, *decoder.decodeWindow(key.samples, plan.actualAudioFrames, plan.window, {}));
  return true;
}

std::vector<double> drain(AsyncStream<double>& stream) {
  std::vector<double> values;
  while (auto value = stream.next()) values.push_back(*value);
  return values;
}

TEST(ChunkProcessorTest, LongRecordingsAreTranscribedWithoutLosingOrRepeatingTokensAtSeams) {
  struct Case {
    AsrModelVersion version;
    double seconds;
    std::int64_t concurrency;
  };
  const Case cases[] = {{AsrModelVersion::v3, 20, 4},
                        {AsrModelVersion::v3, 40, 1},
                        {AsrModelVersion::v3, 70, 4},
                        // Mel context and regular chunk starts, cutting through words.
                        {AsrModelVersion::v2, 40, 4},
                        {AsrModelVersion::v2, 70, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(asr_model_version::caseName(c.version)) + " " + std::to_string(c.seconds) +
                 " s, " + std::to_string(c.concurrency) + " workers");
    const testing::Recording recording = testing::speech(c.seconds, static_cast<std::uint32_t>(c.seconds));
    AsrManager manager(configWith(c.concurrency), testing::longAudioModels(c.version));
    AsyncStream<double> progress = manager.transcriptionProgressStream();
    TdtDecoderState state(2);
    const ASRResult result = manager.transcribe(std::span<const float>(recording.samples), state);
    expectTranscript(result, recording);

    // A report after each chunk but the last, rising, then the session's end.
    const std::vector<double> values = drain(progress);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_EQ(values.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_LT(values[values.size() - 2], 1.0);
  }
}

TEST(ChunkProcessorTest, ChunksReadTheirWindowsAndReportTheirEnds) {
  AsrManager v2(configWith(4, false), testing::longAudioModels(AsrModelVersion::v2));
  AsrManager v3(configWith(4, false), testing::longAudioModels(AsrModelVersion::v3));
  // Steady sound that the coded joint reads as blank (decoding it stays cheap), with a
  // pause 2 s before the second nominal start.
  std::vector<float> paused(500000, 0.005f);
  std::fill(paused.begin() + 196000, paused.begin() + 204000, 0.0f);
  std::vector<float> speechEndsEarly = paused;
  std::fill(speechEndsEarly.begin() + 450000, speechEndsEarly.end(), 0.0f);
  struct Case {
    const char* name;
    AsrManager& manager;
    const std::vector<float>& samples;
    Reads reads;
    std::vector<double> progress;
  };
  const Case cases[] = {
      // Regular starts 0, 206080, 412160; later chunks read one frame of mel context first.
      {"v2", v2, paused, {{0, 238080}, {204800, 239360}, {410880, 89120}}, {0.47616, 0.88832}},
      // Starts 0, 198400 (moved into the pause), 414720; the last chunk reads back a full
      // window.
      {"v3", v3, paused, {{0, 239360}, {198400, 239360}, {261120, 238880}}, {0.47872, 0.87552}},
      // The read back ends before the audio does, so that chunk is not the last one.
      {"v3 speech ending at 450000",
       v3,
       speechEndsEarly,
       {{0, 239360}, {198400, 239360}, {211200, 239360}},
       {0.47872, 0.87552, 0.90112}},
  };
  for (const Case& c : cases) {
    const testing::RecordingSource source(c.samples);
    const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0);
    std::vector<double> progress;
    AsrManagerWindowDecoder decoder(c.manager);
    processor.process(
        decoder, ChunkProcessor::Clock::now(), [&](double value) { progress.push_back(value); },
        std::nullopt);
    // Only chunk reads are longer than the 3200 samples the start search reads at most.
    EXPECT_EQ(source.reads(3200), c.reads) << c.name;
    ASSERT_EQ(progress.size(), c.progress.size()) << c.name;
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_DOUBLE_EQ(progress[i], c.progress[i]) << c.name;
  }
}

TEST(ChunkProcessorTest, SideBySideChunksNeverOutnumberTheCoresTheModelsLeave) {
  // The fixture's models run one thread per call; hardware threads sharing a core count once.
  const std::int64_t cores = platform::physicalCores();
  for (const std::int64_t configured : {1, 2, 4, 64}) {
    AsrManager recognizer(configWith(configured), testing::longAudioModels(AsrModelVersion::v3));
    EXPECT_EQ(recognizer.effectiveChunkConcurrency(), std::min(configured, cores)) << configured;
  }
}

// Decodes with the wrapped decoder under the given long-audio settings, noting for it and
// its clones the thread limit and raise each window ran under, the most windows at once, and how
// many windows on fewer threads were still running when one on more threads started.
class SharedOutDecoder final : public testing::ForwardingWindowDecoder {
 public:
  struct Seen {
    std::mutex mutex;
    std::set<int> limits;
    std::set<int> raises;
    int running = 0;
    int mostAtOnce = 0;
    std::map<int, int> runningByLimit;
    int fewerThreadsBesideMore = 0;
  };

  // `first` (may be empty) runs before the first window this decoder or a clone decodes.
  SharedOutDecoder(std::unique_ptr<WindowDecoder> inner, LongAudioSettings settings,
                   std::shared_ptr<Seen> seen, std::shared_ptr<std::once_flag> once = {},
                   std::function<void()> first = {})
      : ForwardingWindowDecoder(std::move(inner)),
        settings_(settings),
        seen_(std::move(seen)),
        once_(once ? std::move(once) : std::make_shared<std::once_flag>()),
        first_(std::move(first)) {}

  LongAudioSettings longAudioSettings() const override { return settings_; }
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override {
    return decoratedClone<SharedOutDecoder>(settings_, seen_, once_, first_);
  }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    if (first_) std::call_once(*once_, first_);
    const int limit = platform::ModelCallThreadLimit::current();
    {
      const std::lock_guard lock(seen_->mutex);
      seen_->limits.insert(limit);
      seen_->raises.insert(platform::ModelCallThreadRaise::current());
      seen_->mostAtOnce = std::max(seen_->mostAtOnce, ++seen_->running);
      for (const auto& [fewer, running] : seen_->runningByLimit)
        if (fewer < limit) seen_->fewerThreadsBesideMore += running;
      ++seen_->runningByLimit[limit];
    }
    auto tokens = inner().decodeWindow(std::move(samples), actualAudioFrames, window, context);
    const std::lock_guard lock(seen_->mutex);
    --seen_->running;
    --seen_->runningByLimit[limit];
    return tokens;
  }

 private:
  LongAudioSettings settings_;
  std::shared_ptr<Seen> seen_;
  std::shared_ptr<std::once_flag> once_;
  std::function<void()> first_;
};

TEST(ChunkProcessorTest, SeveralWindowsAtOnceOnFewerThreadsGiveWhatOneAtATimeGives) {
  for (const AsrModelVersion version : {AsrModelVersion::v3, AsrModelVersion::v2}) {
    SCOPED_TRACE(asr_model_version::caseName(version));
    RecordedRun run(70, 7, version);  // six windows
    const auto transcribe = [&](LongAudioSettings settings, SharedOutDecoder::Seen& seen, std::string& log) {
      testing_support::LogCapture logs;
      SharedOutDecoder decoder(std::make_unique<AsrManagerWindowDecoder>(run.manager), settings,
                               std::shared_ptr<SharedOutDecoder::Seen>(&seen, [](auto*) {}));
      ASRResult result = run.processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt);
      for (const std::string& message : logs.messages("ChunkProcessor")) log += message;
      return result;
    };
    LongAudioSettings settings = AsrManagerWindowDecoder(run.manager).longAudioSettings();
    settings.chunkConcurrency = 1;
    settings.threadsPerCall = 4;
    settings.freeCores = 8;
    settings.seamGapRepair = false;  // its windows run one at a time after the others
    SharedOutDecoder::Seen serialSeen;
    std::string serialLog;
    const ASRResult serial = transcribe(settings, serialSeen, serialLog);
    // Six windows on six free cores: three at once on two threads each.
    settings.chunkConcurrency = 3;
    settings.freeCores = 6;
    SharedOutDecoder::Seen sideBySideSeen;
    std::string sideBySideLog;
    const ASRResult sideBySide = transcribe(settings, sideBySideSeen, sideBySideLog);
    // Six windows on four free cores: four at once on one thread each, then, once those
    // are done, the two left on two threads each.
    settings.chunkConcurrency = 4;
    settings.freeCores = 4;
    SharedOutDecoder::Seen tailSeen;
    std::string tailLog;
    const ASRResult withTail = transcribe(settings, tailSeen, tailLog);

    expectTranscript(serial, run.recording);
    expectTranscript(sideBySide, run.recording);
    EXPECT_EQ(sideBySide.text, serial.text);
    ASSERT_TRUE(serial.tokenTimings && sideBySide.tokenTimings);
    ASSERT_EQ(sideBySide.tokenTimings->size(), serial.tokenTimings->size());
    for (std::size_t i = 0; i < serial.tokenTimings->size(); ++i)
      EXPECT_TRUE((*sideBySide.tokenTimings)[i] == (*serial.tokenTimings)[i]) << "token " << i;
    EXPECT_EQ(serialSeen.limits, std::set<int>{4});
    EXPECT_EQ(serialSeen.mostAtOnce, 1);
    EXPECT_EQ(serialLog, "");
    EXPECT_EQ(sideBySideSeen.limits, std::set<int>{2});
    EXPECT_LE(sideBySideSeen.mostAtOnce, 3);
    EXPECT_EQ(sideBySideLog, "ChunkProcessor using worker pool of size 3");
    EXPECT_EQ(withTail.text, serial.text);
    ASSERT_TRUE(withTail.tokenTimings);
    EXPECT_EQ(withTail.tokenTimings->size(), serial.tokenTimings->size());
    EXPECT_EQ(tailSeen.limits, (std::set<int>{1, 2}));
    EXPECT_EQ(tailSeen.fewerThreadsBesideMore, 0) << "the last two wait for the first four";
    EXPECT_LE(tailSeen.mostAtOnce, 4);
  }
}

// After a recording, the windows decoded while it was recorded come from the memo: the
// cores go to the windows left, so the last one, alone, takes every free core up to the
// lone window's count, past the count of a window among others.
TEST(ChunkProcessorTest, WindowsDecodedEarlyLeaveTheCoresToTheOthers) {
  RecordedRun run(70, 7);
  AsrManagerWindowDecoder plain(run.manager);
  const auto memo = std::make_shared<WindowMemo>();
  std::size_t early = 0;
  for (const ChunkWindowPlan& plan : run.processor.windowPlans(plain.facts())) {
    if (plan.window.isLastChunk) continue;
    ASSERT_TRUE(decodeEarly(*memo, plain, run.recording, plan));
    ++early;
  }
  ASSERT_GE(early, 4u);

  LongAudioSettings settings = plain.longAudioSettings();
  settings.chunkConcurrency = 3;
  settings.threadsPerCall = 4;
  settings.loneWindowThreads = 8;
  settings.freeCores = 6;
  settings.seamGapRepair = false;
  const auto seen = std::make_shared<SharedOutDecoder::Seen>();
  SharedOutDecoder counted(std::make_unique<AsrManagerWindowDecoder>(run.manager), settings, seen);
  MemoWindowDecoder decoder(counted, memo);
  expectTranscript(run.processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt),
                   run.recording);
  EXPECT_EQ(memo->foundCount(), early);
  EXPECT_EQ(seen->limits, std::set<int>{6});
  EXPECT_EQ(seen->raises, std::set<int>{6});

  // Two windows left share the cores on no more than a window's count each.
  const auto twoLeft = std::make_shared<WindowMemo>();
  const std::vector<ChunkWindowPlan> plans = run.processor.windowPlans(plain.facts());
  for (std::size_t i = 0; i + 2 < plans.size(); ++i)
    ASSERT_TRUE(decodeEarly(*twoLeft, plain, run.recording, plans[i]));
  settings.freeCores = 16;
  const auto seenOfTwo = std::make_shared<SharedOutDecoder::Seen>();
  SharedOutDecoder countedTwo(std::make_unique<AsrManagerWindowDecoder>(run.manager), settings, seenOfTwo);
  MemoWindowDecoder decoderOfTwo(countedTwo, twoLeft);
  expectTranscript(run.processor.process(decoderOfTwo, ChunkProcessor::Clock::now(), {}, std::nullopt),
                   run.recording);
  ASSERT_FALSE(seenOfTwo->limits.empty());
  EXPECT_LE(*seenOfTwo->limits.rbegin(), 4);
  EXPECT_LE(*seenOfTwo->raises.rbegin(), 4);
}

// A window an early thread is still decoding when the run starts is waited for, not decoded
// again, and the cores its threads hold are not shared out: the run's own window, the one
// the user waits for, gets the rest, past a window's count among others.
TEST(ChunkProcessorTest, AWindowStillBeingDecodedEarlyIsWaitedForAndItsThreadsAreNotSharedOut) {
  RecordedRun run(70, 7);
  AsrManagerWindowDecoder plain(run.manager);
  const std::vector<ChunkWindowPlan> plans = run.processor.windowPlans(plain.facts());
  ASSERT_GE(plans.size(), 4u);
  const WindowMemo::Key last = memoKeyOf(run.recording, plans.back());
  const std::vector<FrameToken> lastTokens =
      *plain.decodeWindow(last.samples, plans.back().actualAudioFrames, plans.back().window, {});
  struct Case {
    const char* name;
    int earlyThreads;
    int freeCores;
    int loneWindowThreads;
    int expected;
  };
  const Case cases[] = {
      {"two early threads of five free cores", 2, 5, 0, 3},
      {"past a call's count, on the cores the early thread leaves", 1, 8, 8, 7},
      {"no more than the lone window's count", 1, 8, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first window is left to the run; the last is still being decoded, and filed once
    // the run has started its own window (before the run waits for it, so that no order of
    // the run's windows can wait for ever).
    const auto memo = std::make_shared<WindowMemo>();
    for (std::size_t i = 1; i + 1 < plans.size(); ++i)
      ASSERT_TRUE(decodeEarly(*memo, plain, run.recording, plans[i]));
    ASSERT_TRUE(memo->claim(last, c.earlyThreads));
    EXPECT_EQ(memo->threadsInProgress(), c.earlyThreads);

    LongAudioSettings settings = plain.longAudioSettings();
    settings.chunkConcurrency = 3;
    settings.threadsPerCall = 4;
    settings.loneWindowThreads = c.loneWindowThreads;
    settings.freeCores = c.freeCores;
    settings.seamGapRepair = false;
    const auto seen = std::make_shared<SharedOutDecoder::Seen>();
    SharedOutDecoder counted(std::make_unique<AsrManagerWindowDecoder>(run.manager), settings, seen, {},
                             [&] { memo->fulfil(last, lastTokens); });
    MemoWindowDecoder decoder(counted, memo);
    expectTranscript(run.processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt),
                     run.recording);
    EXPECT_EQ(memo->foundCount(), plans.size() - 1);
    EXPECT_EQ(seen->limits, std::set<int>{c.expected});
    EXPECT_EQ(seen->mostAtOnce, 1);
    EXPECT_EQ(memo->threadsInProgress(), 0);
  }
}

TEST(ChunkProcessorTest, SeamGapsOfOnePassAreRepairedSideBySideAsOneAfterAnotherRepairsThem) {
  RecordedRun run(60, 31);
  // Three stretches of about three seconds lost far apart: three gaps in the first pass.
  const testing::LossyWindowDecoder::Stretches lost{{100, 140}, {300, 340}, {550, 590}};
  const auto transcribe = [&](std::int64_t concurrency, testing::LossyWindowDecoder::Repairs& repairs) {
    LongAudioSettings settings = AsrManagerWindowDecoder(run.manager).longAudioSettings();
    settings.chunkConcurrency = concurrency;
    settings.threadsPerCall = 4;
    settings.freeCores = 6;
    testing::LossyWindowDecoder decoder(
        std::make_unique<AsrManagerWindowDecoder>(run.manager), lost,
        std::shared_ptr<testing::LossyWindowDecoder::Repairs>(&repairs, [](auto*) {}), settings);
    return run.processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt);
  };
  testing::LossyWindowDecoder::Repairs oneAfterAnother;
  const ASRResult serial = transcribe(1, oneAfterAnother);
  testing::LossyWindowDecoder::Repairs sideBySide;
  const ASRResult parallel = transcribe(3, sideBySide);

  // The repair gives lost words back, the same way either way.
  ASSERT_TRUE(serial.tokenTimings && parallel.tokenTimings);
  const auto kept =
      std::count_if(run.recording.frames.begin(), run.recording.frames.end(), [&](std::int64_t frame) {
        return std::none_of(lost.begin(), lost.end(), [&](const auto& stretch) {
          return frame >= stretch.first && frame < stretch.second;
        });
      });
  EXPECT_GT(static_cast<std::int64_t>(serial.tokenTimings->size()), kept);
  ASSERT_EQ(parallel.tokenTimings->size(), serial.tokenTimings->size());
  for (std::size_t i = 0; i < serial.tokenTimings->size(); ++i)
    EXPECT_TRUE((*parallel.tokenTimings)[i] == (*serial.tokenTimings)[i]) << "token " << i;
  EXPECT_EQ(parallel.text, serial.text);
  // One after another on the run's own thread, without a limit of their own; side by side
  // on the pool's threads, three gaps on six free cores by the windows' rule.
  EXPECT_EQ(oneAfterAnother.limits, std::set<int>{0});
  EXPECT_EQ(oneAfterAnother.mostAtOnce, 1);
  const WindowParallelism rule = WindowParallelism::choose(3, 3, 4, 6);
  ASSERT_GE(rule.windowsAtOnce, 2);
  EXPECT_EQ(sideBySide.limits.count(rule.threadsEach), 1u);
  EXPECT_LE(sideBySide.mostAtOnce, rule.windowsAtOnce);
}

TEST(ChunkProcessorTest, WorkersShareTheCallingRecognizersModels) {
  const ArrayAudioSampleSource source(std::vector<float>(300000, 0.0f));
  const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0);
  AsrManager recognizer(configWith(4), testing::longAudioModels(AsrModelVersion::v3));
  AsrManagerWindowDecoder decoder(recognizer);
  testing_support::LogCapture logs;
  EXPECT_FALSE(processor.makeWorkerPool(decoder, 0).has_value());
  const auto single = processor.makeWorkerPool(decoder, 1);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->workers, std::vector<WindowDecoder*>{&decoder});
  EXPECT_TRUE(logs.messages("ChunkProcessor").empty());

  const auto three = processor.makeWorkerPool(decoder, 3);
  ASSERT_TRUE(three.has_value());
  ASSERT_EQ(three->workers.size(), 3u);
  EXPECT_EQ(three->workers.front(), &decoder);
  const auto* clone = dynamic_cast<const AsrManagerWindowDecoder*>(three->workers.back());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(&clone->recognizer(), &recognizer);
  EXPECT_TRUE(clone->recognizer().isAvailable());
  EXPECT_EQ(logs.messages("ChunkProcessor"),
            std::vector<std::string>{"ChunkProcessor using worker pool of size 3"});

  AsrManager empty;
  AsrManagerWindowDecoder emptyDecoder(empty);
  EXPECT_FALSE(processor.makeWorkerPool(emptyDecoder, 2).has_value()) << "nothing to share";
}

TEST(ChunkProcessorTest, CancellationStopsTheChunksInFlight) {
  RecordedRun run(70);
  AsrManagerWindowDecoder decoder(run.manager);
  std::stop_source stop;
  int reports = 0;
  EXPECT_THROW(run.processor.process(
                   decoder, ChunkProcessor::Clock::now(),
                   [&](double) {
                     ++reports;
                     stop.request_stop();  // the first chunk is being decoded now
                   },
                   std::nullopt, stop.get_token()),
               CancellationError);
  EXPECT_EQ(reports, 1);

  // Through the recognizer, the progress session ends with the cancellation.
  AsyncStream<double> progress = run.manager.transcriptionProgressStream();
  TdtDecoderState state(2);
  EXPECT_THROW(run.manager.transcribe(std::span<const float>(run.recording.samples), state, std::nullopt,
                                      stop.get_token()),
               CancellationError);
  EXPECT_EQ(progress.next(), 0.0);
  EXPECT_THROW(progress.next(), CancellationError);
}

TEST(ChunkProcessorTest, AFailingReadFailsTheTranscription) {
  const testing::Recording recording = testing::speech(40);
  AsrManager manager(configWith(4), testing::longAudioModels(AsrModelVersion::v2));
  const testing::FailingSource source(recording.samples, 300000);
  const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0);
  AsrManagerWindowDecoder decoder(manager);
  EXPECT_THROW(processor.process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt),
               std::runtime_error);

  // Long silence decodes to nothing rather than failing.
  AsrManager v3(configWith(4), testing::longAudioModels(AsrModelVersion::v3));
  const std::vector<float> silence(20 * 16000, 0.0f);
  TdtDecoderState state(2);
  const ASRResult result = v3.transcribe(std::span<const float>(silence), state);
  EXPECT_EQ(result.text, "");
  EXPECT_FLOAT_EQ(result.confidence, 0.1f);
  EXPECT_TRUE(result.tokenTimings->empty());
}

TEST(ChunkProcessorTest, ALongFileIsTranscribedFromDisk) {
  AsrManager manager(ASRConfig::defaultConfig(), testing::longAudioModels(AsrModelVersion::v3));
  testing_support::TemporaryDirectory files;
  const testing::Recording recording = testing::speech(40, 7);
  const std::vector<std::uint8_t> bytes = AudioWAV::data(recording.samples, 16000, false);
  const auto wav = files / "dictation.wav";
  std::ofstream(wav, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  testing_support::TemporaryDirectory scratch;
  testing_support::ScopedEnvironment environment;
  environment.set("TMPDIR", scratch.path().string());
  TdtDecoderState state(manager.decoderLayerCount());
  expectTranscript(manager.transcribe(wav, state), recording);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "the temporary sample file is removed";
}

}  // namespace
}  // namespace rivulet
