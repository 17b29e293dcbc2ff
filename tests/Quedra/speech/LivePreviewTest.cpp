#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/speech/LivePreview.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace quedra {
namespace {

using testing_support::waitUntil;

// A streamer the test drives: it counts what it was given and speaks when told to. With
// `blocking` set, `append` waits until `release` (an engine stuck behind its inference).
// Thread-safe: the preview feeds it from a thread of its own.
struct ScriptedStreamer final : PreviewStreamer {
  explicit ScriptedStreamer(bool blocking = false) : blocked(blocking) {}

  void start(TextHandler handler) override { onText = std::move(handler); }
  void append(std::span<const float> samples) override {
    std::unique_lock lock(mutex);
    ++calls;
    changed.notify_all();
    changed.wait(lock, [&] { return !blocked; });
    appended += samples.size();
    changed.notify_all();
  }
  void cancel() override {
    std::lock_guard lock(mutex);
    ++cancels;
  }
  void say(std::vector<std::string> words) {
    LivePreviewText text;
    for (auto& word : words) text.words.push_back({.word = word});
    onText(text);
  }
  void release() {
    std::lock_guard lock(mutex);
    blocked = false;
    changed.notify_all();
  }
  // Waits until `done` holds over the counts.
  template <typename Condition>
  void waitFor(Condition done) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done(*this); });
  }
  std::size_t appendedNow() {
    std::lock_guard lock(mutex);
    return appended;
  }
  int cancelsNow() {
    std::lock_guard lock(mutex);
    return cancels;
  }

  TextHandler onText;
  std::mutex mutex;
  std::condition_variable changed;
  bool blocked;
  int calls = 0;
  std::size_t appended = 0;
  int cancels = 0;
};

TEST(LivePreviewTextTest, WordsAreJoinedWithSingleSpaces) {
  EXPECT_EQ(LivePreviewText{}.text(), "");
  EXPECT_EQ(LivePreviewText{{{.word = "hello"}}}.text(), "hello");
  EXPECT_EQ(LivePreviewText({{{.word = "hello"}, {.word = "world"}}}).text(), "hello world");
}

TEST(LivePreviewTest, TextAndAudioFlowUntilTheEnd) {
  auto streamer = std::make_shared<ScriptedStreamer>();
  auto recording = std::make_shared<testing::FedRecording>();
  std::vector<std::string> shown;
  LivePreview preview(streamer, recording,
                      [&](const LivePreviewText& text) { shown.push_back(text.text()); });

  recording->push(std::vector<float>(3200, 0.1f));
  streamer->waitFor([](const ScriptedStreamer& s) { return s.appended == 3200; });
  streamer->say({"hello"});
  streamer->say({"hello", "world"});
  EXPECT_EQ(shown, (std::vector<std::string>{"hello", "hello world"}));

  preview.end();
  EXPECT_EQ(streamer->cancelsNow(), 1);
  EXPECT_EQ(recording->consumerCount(), 0u);
  recording->push(std::vector<float>(1600, 0.1f));
  streamer->say({"late"});
  EXPECT_EQ(shown.size(), 2u) << "text after the end does not reach the owner";
}

TEST(LivePreviewTest, AnOwnerThatGoesAwayStillEndsThePreview) {
  auto streamer = std::make_shared<ScriptedStreamer>();
  auto recording = std::make_shared<testing::FedRecording>();
  {
    LivePreview preview(streamer, recording, [](const LivePreviewText&) {});
    recording->push(std::vector<float>(1600, 0.1f));
  }
  EXPECT_EQ(streamer->cancelsNow(), 1);
  EXPECT_EQ(recording->consumerCount(), 0u);
  const std::size_t appended = streamer->appendedNow();
  recording->push(std::vector<float>(1600, 0.1f));
  EXPECT_EQ(streamer->appendedNow(), appended) << "audio after the end does not reach the engine";
  streamer->say({"late"});  // the handler outlives the preview harmlessly
}

// The capture thread feeds the file, the level meter and the preview. An engine that
// stops taking audio (its inference stuck on a loaded machine) must not hold up the rest:
// the meter goes on following the microphone while the engine is blocked.
TEST(LivePreviewTest, AStalledEngineNeverStallsTheLevelMeter) {
  testing_support::PulseDaemon daemon;
  testing_support::TemporaryDirectory folder;
  testing_support::PipeSource microphone(daemon, "mic", "Test Microphone", {});
  auto recording = CaptureSessionRecording::start("mic", folder / "quedra-take.wav", nullptr);
  auto streamer = std::make_shared<ScriptedStreamer>(/*blocking=*/true);
  auto preview = std::make_unique<LivePreview>(streamer, recording, [](const LivePreviewText&) {});

  microphone.feed(testing_support::silencePcm(microphone.format(), 0.2));
  streamer->waitFor([](const ScriptedStreamer& s) { return s.calls > 0; });

  // A 0.5 tone: its mean power is -9.03 dB. The meter reads it while the engine is stuck.
  microphone.feed(testing_support::sinePcm(microphone.format(), 1.0, 440, 0.5));
  float average = -160;
  EXPECT_TRUE(waitUntil([&] {
    average = recording->levels().average;
    return average > -12;
  })) << "the meter stopped at "
      << average << " dB";
  EXPECT_EQ(streamer->appendedNow(), 0u);

  // Released, the engine gets the audio that waited for it.
  streamer->release();
  streamer->waitFor([](const ScriptedStreamer& s) { return s.appended >= 16000; });
  preview->end();
  recording->stop();
  preview.reset();
  EXPECT_EQ(streamer->cancelsNow(), 1);
}

}  // namespace
}  // namespace quedra
