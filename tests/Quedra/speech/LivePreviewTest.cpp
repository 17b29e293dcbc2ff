#include <gtest/gtest.h>

#include "Quedra/speech/LivePreview.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"

namespace quedra {
namespace {

// A streamer the test drives: it counts what it was given and speaks when told to.
struct ScriptedStreamer final : PreviewStreamer {
  void start(TextHandler handler) override { onText = std::move(handler); }
  void append(std::span<const float> samples) override { appended += samples.size(); }
  void cancel() override { ++cancels; }
  void say(std::vector<std::string> words) {
    LivePreviewText text;
    for (auto& word : words) text.words.push_back({.word = word});
    onText(text);
  }
  TextHandler onText;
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
  EXPECT_EQ(streamer->appended, 3200u);
  streamer->say({"hello"});
  streamer->say({"hello", "world"});
  EXPECT_EQ(shown, (std::vector<std::string>{"hello", "hello world"}));

  preview.end();
  EXPECT_EQ(streamer->cancels, 1);
  EXPECT_EQ(recording->consumerCount(), 0u);
  recording->push(std::vector<float>(1600, 0.1f));
  EXPECT_EQ(streamer->appended, 3200u) << "audio after the end does not reach the engine";
  streamer->say({"late"});
  EXPECT_EQ(shown.size(), 2u) << "text after the end does not reach the owner";
}

TEST(LivePreviewTest, AnOwnerThatGoesAwayStillEndsThePreview) {
  auto streamer = std::make_shared<ScriptedStreamer>();
  auto recording = std::make_shared<testing::FedRecording>();
  {
    LivePreview preview(streamer, recording, [](const LivePreviewText&) {});
  }
  EXPECT_EQ(streamer->cancels, 1);
  EXPECT_EQ(recording->consumerCount(), 0u);
  streamer->say({"late"});  // the handler outlives the preview harmlessly
}

}  // namespace
}  // namespace quedra
