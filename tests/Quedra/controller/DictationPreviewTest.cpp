// A dictation with the live preview switched on, over a real Parakeet engine on the
// audio-coded test models: the overlay's preview text grows while the user speaks, and
// the transcript still comes from the whole recording.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using testing_support::parakeet::fourNumberWords;

class LivePreviewDictationTest : public testing::DictationFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    platform::UserDefaults::standard().set("livePreviewSpike", true);
    fourNumberWords().write(models_ / "set");
    auto models = std::make_shared<const rivulet::AsrModels>(testing_support::parakeet::loadModelSet(
        models_ / "set", fourNumberWords().layout(), rivulet::AsrModelVersion::v3));
    auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig(), *models);
    startController(std::make_shared<ParakeetEngine>(manager, models), [this](Controller& started) {
      started.services().captureStarter = [this](const std::optional<std::string>&,
                                                 const std::filesystem::path& file,
                                                 ControllerServices::CaptureFailureHandler) {
        // The file a capture would have written by the time the recording stops.
        const std::vector<std::uint8_t> bytes = rivulet::AudioWAV::data(samples_, 16000, false);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        recording_ = std::make_shared<testing::FedRecording>();
        return recording_;
      };
    });
  }

  testing_support::TemporaryDirectory models_;
  std::shared_ptr<testing::FedRecording> recording_;
  std::vector<float> samples_;
};

TEST_F(LivePreviewDictationTest, PreviewTextGrowsWhileSpeakingAndTheWholeFileIsDelivered) {
  const AudioCodedModelSet set = fourNumberWords();
  CodedAudio audio(set);
  audio.silence(10);
  for (std::int64_t word : {101, 102, 103, 104}) audio.say(word).silence(12);
  audio.silence(60);
  samples_ = audio.samples();

  press();
  settle();
  release();
  ASSERT_EQ(controller->phase(), Controller::Phase::recording);
  recording_->push(samples_);

  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && controller->previewText() != "one two three four") {
    loop->runPending();
    if (!controller->previewText().empty() && (shown.empty() || shown.back() != controller->previewText()))
      shown.push_back(controller->previewText());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "one two three four") << ::testing::PrintToString(shown);

  loop->advance(static_cast<double>(samples_.size()) / 16000);
  press();
  release();
  settle();
  EXPECT_EQ(controller->previewText(), "") << "the preview ends before transcription";
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"one two three four"});
  EXPECT_EQ(recording_->consumerCount(), 0u);
}

TEST_F(LivePreviewDictationTest, TextArrivingAfterACancelledDictationIsDropped) {
  const AudioCodedModelSet set = fourNumberWords();
  CodedAudio audio(set);
  audio.silence(10).say(101).silence(40);
  samples_ = audio.samples();
  press();
  settle();
  release();
  recording_->push(samples_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && controller->previewText().empty()) {
    loop->runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(controller->previewText(), "one");

  // More audio keeps the preview busy while Escape ends the dictation.
  recording_->push(samples_);
  grabber->send(XK_Escape, true);
  grabber->send(XK_Escape, false);
  loop->runPending();
  EXPECT_EQ(controller->phase(), Controller::Phase::idle);
  // The ended preview is released on the background, which waits for its engine: every
  // text it still produced is posted by then, and dropped.
  settle();
  EXPECT_EQ(controller->previewText(), "");
  EXPECT_EQ(recording_->consumerCount(), 0u);
}

}  // namespace
}  // namespace quedra
