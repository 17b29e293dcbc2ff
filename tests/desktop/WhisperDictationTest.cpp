// One dictation with the Whisper entry of the lineup, in a desktop session of its own: the
// model is loaded through the application's loader from a tiny Whisper model set saved as
// that entry's model folder, and its transcript lands in another application's field.
#include <gtest/gtest.h>

#include <cstring>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/desktop/DesktopSession.hpp"
#include "tests/desktop/DictatingTest.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"
#include "tests/support/whisper/TinyWhisperModelSet.hpp"

namespace quedra {
namespace {

using desktop_testing::spinUntil;
using desktop_testing::TestWindow;

constexpr const char* kWhisperEntry = "openai_whisper-large-v3-v20240930_turbo";

class WhisperDictationTest : public desktop_testing::DictatingTest {
 protected:
  static void SetUpTestSuite() {
    DictatingTest::SetUpTestSuite();
    static testing_support::TemporaryDirectory models;
    // A 30-second window, as the real models have.
    testing_support::whisper::writeTinyWhisperModelSet(models.path(), "hello world", 480000);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("model", kWhisperEntry);
    defaults.set(std::string("modelPath.") + kWhisperEntry, models.path().string());
  }

  static void TearDownTestSuite() { platform::UserDefaults::standard().set("model", "parakeet-tdt-0.6b-v3"); }

  // Feeds `seconds` of a voice-like tone and waits until it is recorded: Whisper decodes
  // nothing from the last second of a recording, so the speech must be longer than that.
  void speak(double seconds) {
    auto samples = testing_support::tone(220, 16000, static_cast<std::size_t>(seconds * 16000), 0.3f);
    samples.resize(samples.size() + 4800, 0.0f);  // and the silence after it
    desktop_testing::say(microphone, *controller, samples);
  }
};

TEST_F(WhisperDictationTest, TheWhisperTranscriptLandsInTheFocusedField) {
  EXPECT_EQ(controller->loadedModel(), std::string(kWhisperEntry));
  TestWindow window(TestWindow::Focus::field);
  desktop_testing::pressShortcut();
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  speak(2.0);
  desktop_testing::releaseShortcut();
  ASSERT_TRUE(spinUntil([&] { return window.fieldText() == "hello world"; }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
  ASSERT_EQ(controller->history().entries().size(), 1u);
  EXPECT_EQ(controller->history().entries().front().text, "hello world");
}

}  // namespace
}  // namespace quedra
