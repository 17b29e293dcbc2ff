/*
 * Runs TranscribeTask over fake stages and a scripted decoder to check windowing, segment
 * reporting, temperature fallback, language detection, failures and concurrent use. A Harness
 * wires the stages together and keeps them alive after a run, so tests can read the recorded
 * windows, padded lengths, decoder calls and progress. The script answers by token position, which
 * makes the tokens of each window predictable whatever the audio holds. Audio is therefore
 * silence, and only its length matters. Settings on the fakes have to be made before run is
 * called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/transcription/TemperatureLadder.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "platform/core/CancellationError.hpp"
#include "tests/Susurra/support/FakeStages.hpp"
#include "tests/Susurra/support/ScriptedDecoderModel.hpp"

namespace susurra {
namespace {

using test::FakeWhisperTokenizer;
using test::ScriptedDecoderModel;
using test::ScriptedPrediction;
using Windows = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Timestamp ids count up from kT0 in steps of 0.02 s, so kT0 + 50 is 1 s.
constexpr std::int64_t kSot = 50258, kEot = 50257, kT0 = 50364;

// A window of speech as the decoder gives it after the prompt [sot, <|0.00|>]: one text
// token, a closing timestamp at 1 s, end of text.
ScriptedPrediction speech(std::int64_t position, std::int64_t) {
  // Position 0 falls to the default and answers kEot, yet decoding goes on: the second prompt
  // token is forced, so the answer there is overridden. The first free choice is at position 1,
  // which gives 100.
  switch (position) {
    case 1:
      return {100};
    case 2:
      return {kT0 + 50};
    default:
      return {kEot};
  }
}

// Defaults to one short utterance per window. Members are initialized in declaration order, and
// decoder and encoder are built from scripted (the decoder from tokenizer too), so those two must
// stay declared ahead of them.
struct Harness {
  explicit Harness(test::ScriptedDecoderSetup setup = {.script = speech},
                   std::optional<std::int64_t> window = std::nullopt)
      : scripted(std::move(setup)),
        tokenizer(std::make_shared<FakeWhisperTokenizer>()),
        decoder(scripted.makeDecoder(tokenizer)),
        mel(std::make_shared<test::FakeFeatureExtractor>(window)),
        encoder(std::make_shared<test::FakeAudioEncoder>(scripted.encoderOutput())),
        seeker(std::make_shared<test::RecordingSegmentSeeker>()),
        progress(std::make_shared<Progress>()) {}

  // Makes a new task over the same shared stages, so what the stages recorded outlives a temporary
  // task.
  std::unique_ptr<TranscribeTask> task() {
    return std::make_unique<TranscribeTask>(TranscriptionTimings(), progress, nullptr, encoder, mel, seeker,
                                            decoder, tokenizer);
  }

  ScriptedDecoderModel scripted;
  std::shared_ptr<FakeWhisperTokenizer> tokenizer;
  std::shared_ptr<TextDecoder> decoder;
  std::shared_ptr<test::FakeFeatureExtractor> mel;
  std::shared_ptr<test::FakeAudioEncoder> encoder;
  std::shared_ptr<test::RecordingSegmentSeeker> seeker;
  std::shared_ptr<Progress> progress;
};

// expected lists windows as start and size in samples, not start and end. proposal receives the
// current seek first and returns the seek that the seeker should suggest next; a null one leaves
// the fake seeker as it is.
struct WindowCase {
  const char* name;
  std::int64_t samples;
  std::function<void(DecodingOptions&)> options;
  std::function<std::optional<std::int64_t>(std::int64_t, std::int64_t)> proposal;
  Windows expected;
};

TEST(TranscribeTaskTest, WindowsFollowTheClipsAndTheSeekAlwaysAdvances) {
  const auto none = [](DecodingOptions&) {};
  // Three suggestions for the next seek: a whole window ahead, no movement, and a step back. The
  // last two would loop forever if the task took them as given.
  const auto fullWindow = [](std::int64_t seek, std::int64_t) { return std::optional(seek + 480000); };
  const auto standStill = [](std::int64_t seek, std::int64_t) { return std::optional(seek); };
  const auto backwards = [](std::int64_t seek, std::int64_t) { return std::optional(seek - 1000); };
  // A window starts only while more than the end margin of 16000 samples is left: 16000 samples
  // give none, 16001 give one that covers them all. With maxWindowSeek 160000 the suggested step
  // of 480000 is cut, so starts are 0, 160000, 320000 and 480000, and sizes shrink once fewer than
  // 480000 samples remain. Taken literally, a clip time of -2 s would move the limit for 40000
  // samples to 72000 and allow a window beyond the end.
  const std::vector<WindowCase> cases = {
      {"empty audio", 0, none, nullptr, {}},
      {"one second is within the end margin", 16000, none, nullptr, {}},
      {"one sample more makes one window", 16001, none, nullptr, {{0, 16001}}},
      {"40 s in two windows", 640000, none, nullptr, {{0, 480000}, {480000, 160000}}},
      {"a clip from 5 s", 320000, [](auto& o) { o.clipTimestamps = {5.0f}; }, nullptr, {{80000, 240000}}},
      {"a clip from 1 s to 3 s",
       160000,
       [](auto& o) {
         // Clip times come in pairs of start and end: 1 s to 3 s is 16000 to 48000, hence a size
         // of 32000. A lone start, as in the 5 s row, runs to the end of the audio.
         o.clipTimestamps = {1.0f, 3.0f};
       },
       nullptr,
       {{16000, 32000}}},
      {"the window seek caps the advance",
       640000,
       [](auto& o) { o.maxWindowSeek = 160000; },
       fullWindow,
       {{0, 480000}, {160000, 480000}, {320000, 320000}, {480000, 160000}}},
      {"a proposal at the seek moves on by the window",
       640000,
       none,
       standStill,
       {{0, 480000}, {480000, 160000}}},
      {"a proposal before the seek moves on by the window",
       640000,
       none,
       backwards,
       {{0, 480000}, {480000, 160000}}},
      {"a window seek of 0 moves on by the window",
       640000,
       [](auto& o) { o.maxWindowSeek = 0; },
       nullptr,
       {{0, 480000}, {480000, 160000}}},
      {"a clip past the audio decodes nothing",
       160000,
       [](auto& o) { o.clipTimestamps = {50.0f}; },
       nullptr,
       {}},
      {"a negative clip time never starts a window past the clip",
       40000,
       [](auto& o) { o.windowClipTime = -2.0f; },
       nullptr,
       {{0, 40000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    harness.seeker->proposal = c.proposal;
    DecodingOptions options;
    c.options(options);
    const std::vector<float> audio(static_cast<std::size_t>(c.samples), 0.0f);
    const auto result = harness.task()->run(audio, options);
    EXPECT_EQ(harness.seeker->windows, c.expected);
    // However short a window is, the feature extractor gets it padded to the full 30 s.
    for (const auto length : harness.mel->paddedLengths) EXPECT_EQ(length, 480000);
    // Progress must be complete even when nothing was decoded, or an observer would wait on a
    // finished run.
    EXPECT_EQ(harness.progress->completedUnitCount(), harness.progress->totalUnitCount());
    // Without a window there is nothing to detect or decode, so the result is empty and the
    // language is the default.
    if (c.expected.empty()) {
      EXPECT_EQ(result->text(), "");
      EXPECT_TRUE(result->segments().empty());
      EXPECT_EQ(result->language(), "en");
    }
  }
}

TEST(TranscribeTaskTest, ClipsSetTheAudioLengthAndTheProgressTotal) {
  Harness harness;
  DecodingOptions options;
  options.clipTimestamps = {5.0f};
  const std::vector<float> audio(320000, 0.0f);
  auto task = harness.task();
  const auto result = task->run(audio, options);
  // The clip starts at 5 * 16000 = 80000, leaving 320000 - 80000 = 240000 samples, or 15 s; the
  // skipped part counts neither as progress nor as input audio.
  EXPECT_EQ(harness.progress->totalUnitCount(), 240000);
  EXPECT_DOUBLE_EQ(result->timings().inputAudioSeconds, 15.0);
  EXPECT_EQ(result->timings().totalDecodingWindows, 1);
}

TEST(TranscribeTaskTest, SegmentsAreReportedCollectedAndFinalizedWindowByWindow) {
  Harness harness;
  // Window indices start at 0, so this silences the window at 30 s.
  harness.seeker->silent = [](std::size_t window) { return window == 1; };
  auto task = harness.task();
  std::vector<std::vector<TranscriptionSegment>> reported;
  task->setSegmentDiscoveryCallback([&](const auto& segments) { reported.push_back(segments); });
  // Atomic, so the counts hold even if the callback runs on another thread.
  std::atomic<int> progressReports{0};
  std::atomic<bool> windowIdsMatch{true};
  // The extra 20000 samples exceed the 16000-sample margin, so a fourth window starts at 1440000.
  const std::vector<float> audio(1440000 + 20000, 0.0f);  // four windows, the second silent
  const auto result = task->run(audio, std::nullopt, [&](const TranscriptionProgress& progress) {
    ++progressReports;
    if (progress.windowId < 0 || progress.windowId > 3) windowIdsMatch = false;
    // An empty answer expresses no wish to stop, and decoding goes on.
    return std::optional<bool>();
  });
  EXPECT_EQ(harness.seeker->windows.size(), 4u);
  ASSERT_EQ(reported.size(), 3u);  // the silent window reports nothing
  const auto segments = result->segments();
  ASSERT_EQ(segments.size(), 3u);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // Ids are numbered over the kept segments, so the silent window leaves no gap.
    EXPECT_EQ(segments[i].id, static_cast<std::int64_t>(i));
    EXPECT_EQ(segments[i].tokens, (std::vector<std::int64_t>{kSot, kT0, 100, kT0 + 50, kEot}));
  }
  // The second kept segment comes from the third window, at 960000 / 16000 = 60 s, and the closing
  // timestamp adds 1 s.
  EXPECT_FLOAT_EQ(segments[1].start, 60.0f);
  EXPECT_FLOAT_EQ(segments[1].end, 61.0f);
  EXPECT_EQ(result->text(), "w100 w100 w100");
  EXPECT_EQ(result->language(), "en");
  EXPECT_TRUE(windowIdsMatch);
  EXPECT_GT(progressReports.load(), 0);
  EXPECT_EQ(result->timings().totalDecodingWindows, 3);
  // Every window, the silent one too, starts from rewound inputs.
  for (const auto& call : harness.scripted.calls()) {
    // Each step may see the cached positions plus its own and writes right behind the cache: with
    // 2 cached, 3 are usable and the write goes to index 2. Inputs left over from an earlier
    // window would break this.
    EXPECT_EQ(call.usablePositions, call.cacheLength + 1);
    EXPECT_EQ(call.updatePosition, call.cacheLength);
  }
}

TEST(TranscribeTaskTest, TasksRunAtOnceOverSharedStagesAndProgress) {
  Harness harness;
  auto seeker = std::make_shared<SegmentSeeker>();
  std::atomic<int> reports{0};
  // Sized up front, so each thread writes only its own element and the vector never reallocates
  // while they run.
  std::vector<std::shared_ptr<TranscriptionResult>> results(4);
  {
    // The jthreads join when this block ends, before any result or count is read. The index is
    // captured by value, because the loop moves on while the threads run.
    std::vector<std::jthread> runs;
    for (std::size_t i = 0; i < results.size(); ++i) {
      runs.emplace_back([&, i] {
        TranscribeTask task(TranscriptionTimings(), harness.progress, nullptr, harness.encoder, harness.mel,
                            seeker, harness.decoder, harness.tokenizer);
        // 1000000 samples make three windows, at 0, 480000 and 960000. Four runs thus have 12
        // windows, each with one final step that sends no report, which is the 12 subtracted
        // below.
        const std::vector<float> audio(1000000, 0.0f);
        results[i] = task.run(audio, std::nullopt, [&](const TranscriptionProgress&) {
          ++reports;
          return std::optional<bool>();
        });
      });
    }
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->segments().size(), 3u);
    EXPECT_EQ(result->text(), "w100 w100 w100");
    EXPECT_EQ(result->timings().totalDecodingWindows, 3);
  }
  // Every step reports but the one that stops its window; all reports are in when runs return.
  EXPECT_EQ(reports.load(), static_cast<int>(harness.scripted.calls().size()) - 12);
}

TEST(TranscribeTaskTest, StageFailuresAndCancellationEndTheRun) {
  const std::vector<float> audio(32000, 0.0f);
  Harness harness;
  harness.mel->failing = true;
  try {
    harness.task()->run(audio);
    // Without this, a run that throws nothing would pass silently.
    ADD_FAILURE() << "no error";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.message(), "Mel output is nil");
  }
  // A fresh harness is needed because the first one's feature extractor is still set to fail.
  Harness cancelled;
  std::stop_source stop;
  // Stop is requested before the run begins, so the decoder must not be called even once.
  stop.request_stop();
  EXPECT_THROW(cancelled.task()->run(audio, std::nullopt, {}, stop.get_token()), platform::CancellationError);
  EXPECT_TRUE(cancelled.scripted.calls().empty());
}

TEST(TranscribeTaskTest, TheFallbackLadderIsHalfPrecision) {
  // Five fallbacks give six rungs, counting the starting temperature. In half precision 0.2
  // becomes 0.199951171875. Three such steps make 0.599853515625, exactly halfway between two
  // half-precision values, and round to the even one, 0.599609375; converting 0.6 directly would
  // give 0.60009765625. A negative count still leaves the starting rung.
  const auto ladder = temperatureLadder(0.0f, 0.2f, 5);
  std::vector<float> values;
  for (const auto t : ladder) values.push_back(t.toFloat());
  EXPECT_EQ(values,
            (std::vector<float>{0.0f, 0.199951171875f, 0.39990234375f, 0.599609375f, 0.7998046875f, 1.0f}));
  EXPECT_EQ(description(ladder[1]), "0.2");
  EXPECT_EQ(description(ladder[5]), "1.0");
  EXPECT_EQ(temperatureLadder(0.5f, 0.2f, -3).size(), 1u);
}

// A decoder whose first `failing` decodes start with an improbable token.
test::ScriptedDecoderSetup fallingBack(std::shared_ptr<std::atomic<int>> decodes, int failing) {
  // decodes is shared because the script is handed over to the decoder while the test reads the
  // count afterwards. Each attempt passes position 0 once, so counting there counts attempts. A
  // logit of 0 for token 100 leaves it no more likely than the others, which makes the attempt's
  // first token improbable enough to fall back.
  return {.script = [decodes, failing](std::int64_t position, std::int64_t input) -> ScriptedPrediction {
    if (position == 0) ++*decodes;
    if (position == 1 && *decodes <= failing) return {100, 0.0f};  // uniform logits
    return speech(position, input);
  }};
}

TEST(TranscribeTaskTest, FallbackRetriesAtHigherTemperaturesFromRewoundInputs) {
  struct Case {
    int failing;
    std::int64_t fallbackCount;
    int expectedDecodes;
    double totalFallbacks;
    bool needsFallbackKept;
  };
  // One failure takes 2 decodes and two take 3. With no fallbacks allowed, the single failed
  // attempt is kept as the result. totalDecodingFallbacks reads 0 after one retry and 1 after two,
  // so it isn't the number of retries.
  for (const Case c : {Case{1, 5, 2, 0, false}, Case{2, 5, 3, 1, false}, Case{1, 0, 1, 0, true}}) {
    SCOPED_TRACE(c.failing * 10 + c.fallbackCount);
    auto decodes = std::make_shared<std::atomic<int>>(0);
    Harness harness(fallingBack(decodes, c.failing));
    DecodingOptions options;
    options.temperatureFallbackCount = c.fallbackCount;
    const std::vector<float> audio(32000, 0.0f);
    const auto result = harness.task()->run(audio, options);
    EXPECT_EQ(decodes->load(), c.expectedDecodes);
    EXPECT_EQ(result->timings().totalDecodingFallbacks, c.totalFallbacks);
    EXPECT_GT(result->timings().decodingFallback, 0);
    const auto segments = result->segments();
    ASSERT_EQ(segments.size(), 1u);
    if (c.needsFallbackKept) {
      // The kept attempt began with uniform logits, so only its ending is checked.
      EXPECT_EQ(segments[0].tokens.back(), kEot);
    } else {
      EXPECT_EQ(segments[0].tokens, (std::vector<std::int64_t>{kSot, kT0, 100, kT0 + 50, kEot}));
      // The segment reports the plain decimal 0.2 or 0.4, not the half-precision 0.199951171875,
      // which this comparison would reject.
      EXPECT_FLOAT_EQ(segments[0].temperature, c.failing == 1 ? 0.2f : 0.4f);
    }
    for (const auto& call : harness.scripted.calls()) EXPECT_EQ(call.usablePositions, call.cacheLength + 1);
  }
}

TEST(TranscribeTaskTest, DetectedLanguageRebuildsThePromptOfEveryAttempt) {
  // Position 0 answers a language token for the detection and the forced prompt alike.
  Harness harness({.script = [](std::int64_t position, std::int64_t input) -> ScriptedPrediction {
    // The high logit makes German the clear winner of the detection step.
    if (position == 0) return {FakeWhisperTokenizer::kGerman, 5.0f};
    if (position == 3) return {100};
    if (position == 4) return {kT0 + 50};
    // Below position 3 the answer merely echoes the input, since the prompt tokens are forced
    // there. The prompt now has four tokens, so the text comes at position 3 rather than 1.
    return {position < 3 ? input : kEot};
  }});
  harness.decoder->setIsModelMultilingual(true);
  DecodingOptions options;
  options.detectLanguage = true;
  const std::vector<float> audio(32000, 0.0f);
  const auto result = harness.task()->run(audio, options);
  EXPECT_EQ(result->language(), "de");
  const auto calls = harness.scripted.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].inputId, kSot);  // the detection step
  // Call 1 feeds the start token again for the real decode, so call 2 is the first to show the
  // detected language inside the prompt.
  EXPECT_EQ(calls[2].inputId, FakeWhisperTokenizer::kGerman);
  ASSERT_EQ(result->segments().size(), 1u);
  EXPECT_EQ(result->segments()[0].tokens[1], FakeWhisperTokenizer::kGerman);
}

}  // namespace
}  // namespace susurra
