// The live transcriber over real capture from a private sound server's pipe microphone,
// with a scripted transcription in place of the models.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/streaming/AudioStreamTranscriber.hpp"
#include "Tallow/core/Logging.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace susurra {
namespace {

using namespace std::chrono_literals;
using testing_support::floatPcm;
using testing_support::kMono16k;
using testing_support::PipeSource;
using testing_support::PulseDaemon;
using testing_support::waitUntil;
using State = AudioStreamTranscriber::State;

// Times are in seconds from the start of the recording. The scripted values need not match the
// audio that is fed, since the script never looks at the samples.
TranscriptionSegment segment(float start, float end, std::string text) {
  TranscriptionSegment result;
  result.start = start;
  result.end = end;
  result.text = std::move(text);
  return result;
}

std::shared_ptr<TranscriptionResult> resultOf(std::vector<TranscriptionSegment> segments) {
  return std::make_shared<TranscriptionResult>("", std::move(segments), "en", TranscriptionTimings{});
}

// Plays one step per pass (the last one again when they run out) and records each pass.
class ScriptedTranscription : public TranscriptionRunner {
 public:
  // What one call of run was given and how the transcriber answered. An answer of nullopt means
  // carry on, and false means stop this window.
  struct Pass {
    std::size_t sampleCount = 0;
    std::vector<float> clipTimestamps;
    std::vector<std::optional<bool>> answers;  // to each progress report
  };
  using Step = std::function<std::shared_ptr<TranscriptionResult>(const TranscriptionCallback&, Pass&)>;

  void add(Step step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  // Wraps fixed segments in a step that makes no progress reports, so its pass has no answers.
  void add(std::vector<TranscriptionSegment> segments) {
    add([segments](const TranscriptionCallback&, Pass&) { return resultOf(segments); });
  }

  // Called on the transcriber's loop thread while the test thread reads passes(). At least one
  // step must have been added before, because back() needs a non-empty deque.
  std::shared_ptr<TranscriptionResult> run(std::span<const float> audioArray, const DecodingOptions& options,
                                           const TranscriptionCallback& callback) override {
    Pass pass{audioArray.size(), options.clipTimestamps, {}};
    Step step;
    {
      std::lock_guard lock(mutex_);
      // The step is copied out before pop_front destroys the original. With a single step left
      // nothing is popped, which is how the last one repeats.
      step = steps_.size() > 1 ? steps_.front() : steps_.back();
      if (steps_.size() > 1) steps_.pop_front();
    }
    // Runs without the lock: a step may take long or call back into the transcriber, and a step
    // that called add or passes would deadlock on a mutex already held.
    auto result = step(callback, pass);
    std::lock_guard lock(mutex_);
    // Recorded after the step has returned, so a step that throws leaves no pass behind. The
    // transcriber has not seen the result yet at this point, so tests wait on its state as well as
    // on the pass count.
    passes_.push_back(std::move(pass));
    return result;
  }

  // Returns a copy, because the loop thread may grow the vector as soon as the lock is released.
  std::vector<Pass> passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
  }
  bool waitForPasses(std::size_t count) const {
    return waitUntil([&] { return passes().size() >= count; }, 10s);
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Step> steps_;
  std::vector<Pass> passes_;
};

// A sine of amplitude 0.5 at 0.17 radians per sample, about 433 Hz at 16000 samples per second. It
// is loud enough to pass for voice where voice detection is on.
std::vector<float> speech(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = 0.5f * std::sin(0.17f * static_cast<float>(i));
  return samples;
}

// A transcriber recording from a fresh daemon's only microphone, its loop on a thread.
class AudioStreamTranscriberTest : public testing::Test {
 protected:
  // Makes the pipe microphone the default source before a transcriber exists.
  void SetUp() override { daemon_.pactl({"set-default-source", "mic"}); }
  void TearDown() override { stop(); }

  // Builds a transcriber from the current script_ and processor_, so a test that swaps those has
  // to do it first. An earlier loop must have been stopped, since its thread uses the transcriber
  // replaced here. The number required is how many of the newest segments stay unconfirmed.
  void make(bool useVAD = false, int required = 2) {
    transcriber_ =
        std::make_unique<AudioStreamTranscriber>(script_, processor_, DecodingOptions{}, required, 0.3f, 60,
                                                 useVAD, [this](const State&, const State& now) {
                                                   // State changes can arrive from the loop thread
                                                   // while the test thread searches the list.
                                                   std::lock_guard lock(statesMutex_);
                                                   states_.push_back(now);
                                                 });
  }
  // startStreamTranscription blocks for as long as the loop runs, so it gets its own thread. A
  // previous loop must have been joined, because assigning over a joinable std::thread ends the
  // program.
  void start() {
    // Cleared before the thread exists; afterwards it could overwrite the true that a quickly
    // ending loop had set.
    loopEnded_ = false;
    loop_ = std::thread([this] {
      transcriber_->startStreamTranscription();
      loopEnded_ = true;
    });
    // Samples fed before recording begins would not be counted, so wait for it. A failed ASSERT in
    // a helper leaves the helper, not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return processor_->isRecording(); }, 10s));
  }
  // Can be called twice, as happens when a test stops by itself and TearDown follows. The stop
  // request has to come before the join, or the join would wait on a loop that keeps running.
  void stop() {
    if (transcriber_) transcriber_->stopStreamTranscription();
    if (loop_.joinable()) loop_.join();
  }
  void feed(const std::vector<float>& samples) {
    // Read before feeding, so that the wait measures the growth caused by these samples. On return
    // they are in the processor's buffer, but a pass over them may still be to come.
    const auto before = processor_->audioSampleCount();
    microphone_.feed(floatPcm(samples));
    ASSERT_TRUE(waitUntil([&] { return processor_->audioSampleCount() >= before + samples.size(); }, 10s));
  }
  // Searches the whole history, so it finds states too short-lived for polling to catch. The test
  // runs under the lock and must not call everSaw itself.
  bool everSaw(const std::function<bool(const State&)>& test) {
    std::lock_guard lock(statesMutex_);
    return std::any_of(states_.begin(), states_.end(), test);
  }

  PulseDaemon daemon_;
  // Built from daemon_, so it has to be declared after it; members are then destroyed in reverse,
  // microphone first.
  PipeSource microphone_{daemon_, "mic", "Desk Microphone", kMono16k};
  std::shared_ptr<ScriptedTranscription> script_ = std::make_shared<ScriptedTranscription>();
  std::shared_ptr<AudioProcessor> processor_ = std::make_shared<AudioProcessor>();
  std::unique_ptr<AudioStreamTranscriber> transcriber_;
  std::thread loop_;
  std::atomic<bool> loopEnded_{false};
  std::mutex statesMutex_;
  std::vector<State> states_;
};

TEST_F(AudioStreamTranscriberTest, AllButTheNewestSegmentsAreConfirmedAndDecodingMovesPastThem) {
  // With two segments required, five leave three confirmed, up to 3.0 seconds, and " four" and "
  // five" open.
  script_->add({segment(0, 1, " one"), segment(1, 2, " two"), segment(2, 3, " three"), segment(3, 4, " four"),
                segment(4, 5, " five")});
  // Three segments confirm one more, " four", and move the confirmed end to 4.0.
  script_->add({segment(3, 4, " four"), segment(4, 5, " five"), segment(5, 6, " six")});
  // Its confirmed part ends before the newest confirmed segment: only the open ones change.
  script_->add({segment(3, 3.5f, " fo"), segment(3.5f, 6, " ur five six"), segment(6, 7, " seven")});
  make();
  start();

  // 17600 samples are 1.1 seconds, just over the second of new audio that a pass needs.
  feed(speech(17600));
  ASSERT_TRUE(script_->waitForPasses(1));
  // The pass is recorded before its result reaches the state, so the state needs a wait of its
  // own.
  ASSERT_TRUE(waitUntil([&] { return transcriber_->state().confirmedSegments.size() == 3; }));
  auto state = transcriber_->state();
  EXPECT_EQ(state.lastConfirmedSegmentEndSeconds, 3.0f);
  EXPECT_EQ(state.lastBufferSize, 17600);
  ASSERT_EQ(state.unconfirmedSegments.size(), 2u);
  EXPECT_EQ(state.unconfirmedSegments[0].text, " four");

  feed(speech(17600));
  ASSERT_TRUE(script_->waitForPasses(2));
  ASSERT_TRUE(waitUntil([&] { return transcriber_->state().confirmedSegments.size() == 4; }));
  feed(speech(17600));
  ASSERT_TRUE(script_->waitForPasses(3));
  ASSERT_TRUE(waitUntil([&] {
    return transcriber_->state().unconfirmedSegments.size() == 2 &&
           transcriber_->state().unconfirmedSegments[1].text == " seven";
  }));
  state = transcriber_->state();
  ASSERT_EQ(state.confirmedSegments.size(), 4u);
  EXPECT_EQ(state.confirmedSegments[3].text, " four");
  EXPECT_EQ(state.lastConfirmedSegmentEndSeconds, 4.0f);

  const auto passes = script_->passes();
  // Each pass starts at the end confirmed by the one before: 0, then 3, then 4 seconds.
  EXPECT_EQ(passes[0].clipTimestamps, std::vector<float>{0.0f});
  EXPECT_EQ(passes[1].clipTimestamps, std::vector<float>{3.0f});
  EXPECT_EQ(passes[2].clipTimestamps, std::vector<float>{4.0f});
  // Every pass decodes the whole recording, from the clip on.
  EXPECT_EQ(passes[0].sampleCount, 17600u);
  EXPECT_EQ(passes[2].sampleCount, 3u * 17600u);
}

TEST_F(AudioStreamTranscriberTest, OnlyMoreThanOneSecondOfNewAudioIsTranscribed) {
  script_->add({segment(0, 1, " hi")});
  make();
  start();
  EXPECT_TRUE(
      waitUntil([&] { return transcriber_->state().currentText == AudioStreamTranscriber::kWaitingText; }));
  feed(speech(16000));  // exactly one second
  // That nothing happens can be checked only by giving the loop time in which it could have.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(script_->passes().empty());
  // 16000 + 1600 = 17600 crosses the limit. The first second was held back, not lost, so the pass
  // covers both feeds.
  feed(speech(1600));
  ASSERT_TRUE(script_->waitForPasses(1));
  EXPECT_EQ(script_->passes()[0].sampleCount, 17600u);
  // Two segments or fewer confirm nothing.
  ASSERT_TRUE(waitUntil([&] { return transcriber_->state().unconfirmedSegments.size() == 1; }));
  EXPECT_TRUE(transcriber_->state().confirmedSegments.empty());
  EXPECT_EQ(transcriber_->state().lastConfirmedSegmentEndSeconds, 0.0f);
}

TEST_F(AudioStreamTranscriberTest, WithVoiceDetectionSilenceIsSkippedWithoutItIsTranscribed) {
  script_->add({segment(0, 1, " ")});
  make(true);
  start();
  // One and a half seconds, enough new audio for a pass, so voice detection alone holds it back.
  feed(std::vector<float>(24000, 0.0f));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(script_->passes().empty()) << "silence was transcribed with voice detection on";
  EXPECT_EQ(transcriber_->state().currentText, AudioStreamTranscriber::kWaitingText);
  // The newest second of a long span is not tested: the speech must reach further back.
  feed(speech(32000));
  ASSERT_TRUE(script_->waitForPasses(1));
  EXPECT_FALSE(transcriber_->state().bufferEnergy.empty());
  stop();

  // Voice detection off: the same silence is transcribed.
  auto script = std::make_shared<ScriptedTranscription>();
  script->add({segment(0, 1, " ")});
  // A new script has no passes yet, so the wait below cannot be met by the pass from the first
  // half. It takes effect through make, as does the new processor.
  script_ = script;
  processor_ = std::make_shared<AudioProcessor>();
  make(false);
  start();
  feed(std::vector<float>(24000, 0.0f));
  EXPECT_TRUE(script_->waitForPasses(1));
}

TEST_F(AudioStreamTranscriberTest, ProgressReportsReplaceTheTextAndKeepWhatAShorterOneReplaced) {
  script_->add([](const TranscriptionCallback& callback, ScriptedTranscription::Pass& pass) {
    TranscriptionProgress progress;
    progress.text = " hello world";
    pass.answers.push_back(callback(progress));
    progress.text = " hello";  // shorter, same fallbacks: the longer one is kept
    pass.answers.push_back(callback(progress));
    progress.text = " he";  // shorter after a fallback: dropped
    progress.timings.totalDecodingFallbacks = 1;
    progress.avgLogprob = -3.0f;  // below the default -1.0: stop this window early
    pass.answers.push_back(callback(progress));
    return resultOf({segment(0, 1, " hello")});
  });
  make();
  start();
  // The waiting text has to be showing before the first report, or the later check that it is not
  // kept would prove nothing.
  ASSERT_TRUE(
      waitUntil([&] { return transcriber_->state().currentText == AudioStreamTranscriber::kWaitingText; }));
  feed(speech(17600));
  ASSERT_TRUE(script_->waitForPasses(1));
  ASSERT_TRUE(waitUntil([&] { return transcriber_->state().unconfirmedSegments.size() == 1; }));
  // The low average applies to the third report alone, so the first two are answered with nullopt
  // and the third with false.
  EXPECT_EQ(script_->passes()[0].answers,
            (std::vector<std::optional<bool>>{std::nullopt, std::nullopt, false}));
  EXPECT_TRUE(everSaw([](const State& s) { return s.currentText == " hello world"; }));
  // All three must hold in one state: the longer text kept from the second report, and the third
  // report's text and fallback count.
  EXPECT_TRUE(everSaw([](const State& s) {
    return s.unconfirmedText == std::vector<std::string>{" hello world"} && s.currentText == " he" &&
           s.currentFallbacks == 1;
  }));
  // Neither the waiting text before the first report nor the text a fallback cut is kept.
  EXPECT_FALSE(everSaw([](const State& s) { return s.unconfirmedText.size() > 1; }));
  EXPECT_FALSE(everSaw([](const State& s) {
    return std::find(s.unconfirmedText.begin(), s.unconfirmedText.end(),
                     AudioStreamTranscriber::kWaitingText) != s.unconfirmedText.end();
  }));
  // The pass's result clears both.
  const auto state = transcriber_->state();
  // Compared with the old text and not with a fixed value, as an idle loop may already have put
  // the waiting text back.
  EXPECT_NE(state.currentText, " he");
  EXPECT_TRUE(state.unconfirmedText.empty());
}

TEST_F(AudioStreamTranscriberTest, ARestartedTranscriberStartsAgainFromTheNewRecording) {
  script_->add({segment(0, 1, " a"), segment(1, 2, " b"), segment(2, 3, " c"), segment(3, 4, " d")});
  make();
  start();
  feed(speech(17600));
  // Four segments with two held open confirm " a" and " b", up to 2.0 seconds.
  ASSERT_TRUE(waitUntil([&] { return transcriber_->state().lastConfirmedSegmentEndSeconds == 2.0f; }));
  stop();
  EXPECT_FALSE(transcriber_->state().isRecording);

  start();
  auto state = transcriber_->state();
  EXPECT_TRUE(state.isRecording);
  // If 17600 survived from the first run, an equally long new recording would seem to hold no new
  // audio and would never be transcribed.
  EXPECT_EQ(state.lastBufferSize, 0);
  EXPECT_EQ(state.lastConfirmedSegmentEndSeconds, 0.0f);
  EXPECT_TRUE(state.confirmedSegments.empty());
  // The new recording's first second and a bit is transcribed from its start.
  feed(speech(17600));
  // The script carries over from the first run, so the restarted one makes the second pass,
  // replaying the same step. Its clip starts at 0 again, not at the 2.0 confirmed before.
  ASSERT_TRUE(script_->waitForPasses(2));
  EXPECT_EQ(script_->passes()[1].sampleCount, 17600u);
  EXPECT_EQ(script_->passes()[1].clipTimestamps, std::vector<float>{0.0f});
}

TEST_F(AudioStreamTranscriberTest, AFailedPassEndsTheLoopButLeavesRecordingToTheHost) {
  script_->add(
      [](const TranscriptionCallback&, ScriptedTranscription::Pass&) -> std::shared_ptr<TranscriptionResult> {
        throw std::runtime_error("decoder fell over");
      });
  std::vector<std::string> lines;
  std::mutex linesMutex;
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::error);
  // The callback is shared by the whole process and captures two locals, so it is removed before
  // they go out of scope.
  tallow::Logging::updateCallback([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  make();
  start();
  // A second start while recording returns at once.
  transcriber_->startStreamTranscription();
  feed(speech(17600));
  // A step that throws records no pass, so the end of the loop is what shows that it ran.
  ASSERT_TRUE(waitUntil([&] { return loopEnded_.load(); }));
  tallow::Logging::updateCallback(nullptr);
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::none);
  // The loop has ended but recording goes on until someone stops it, here TearDown.
  EXPECT_TRUE(transcriber_->state().isRecording);
  EXPECT_TRUE(processor_->isRecording());
  std::lock_guard lock(linesMutex);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.find("Error: decoder fell over") != std::string::npos;
                         }),
            lines.end());
}

// Uses no fixture, so no daemon is started for it.
TEST(AudioStreamTranscriberPermissionTest, WithoutMicrophoneAccessNothingStarts) {
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  // A socket path in a fresh temporary folder, where no server is listening.
  environment.set("PULSE_SERVER", "unix:" + (folder / "nobody-here").string());
  auto script = std::make_shared<ScriptedTranscription>();
  auto processor = std::make_shared<AudioProcessor>();
  int changes = 0;
  AudioStreamTranscriber transcriber(script, processor, DecodingOptions{}, 2, 0.3f, 60, false,
                                     [&](const State&, const State&) { ++changes; });
  // Called on the test's own thread: without access it has to return instead of entering its loop.
  transcriber.startStreamTranscription();
  EXPECT_FALSE(transcriber.state().isRecording);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(processor->isRecording());
}

// Answers false to stop the window and nullopt to go on. The two thresholds differ when absent: no
// log-probability threshold turns that check off, while no compression threshold makes that check
// the strictest.
TEST(AudioStreamTranscriberEarlyStopTest, CompressionAndLogProbabilityStopAWindow) {
  DecodingOptions options;  // compression threshold 2.4, log-probability threshold -1.0
  TranscriptionProgress progress;
  progress.tokens.assign(60, 50257);  // as repetitive as tokens get
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::nullopt)
      << "a report no longer than the window is not checked";
  // The 61st token makes the report longer than the window of 60, and so many equal tokens
  // compress far beyond 2.4.
  progress.tokens.push_back(50257);
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::optional<bool>(false));

  progress.tokens.clear();
  for (int i = 0; i < 61; ++i) progress.tokens.push_back(1000 + i * 37);  // varied: compresses poorly
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::nullopt);
  // Below -1.0, so this alone stops a window whose compression is acceptable.
  progress.avgLogprob = -1.5f;
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::optional<bool>(false));
  options.logProbThreshold.reset();
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::nullopt);
  // An absent compression threshold counts as 0: any ratio above it stops.
  options.compressionRatioThreshold.reset();
  EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(progress, options, 60), std::optional<bool>(false));
}

}  // namespace
}  // namespace susurra
