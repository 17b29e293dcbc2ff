#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using testing_support::parakeet::fourNumberWords;

// The texts a preview produced, in order, with a wait for the one that ends them.
struct Texts {
  void add(const LivePreviewText& text) {
    std::lock_guard lock(mutex);
    all.push_back(text.text());
    changed.notify_all();
  }
  bool waitFor(const std::string& text) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20),
                            [&] { return !all.empty() && all.back() == text; });
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return all;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> all;
};

class SlidingWindowPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new testing_support::TemporaryDirectory();
    fourNumberWords().write(*directory_ / "set");
  }
  static void TearDownTestSuite() { delete directory_; }
  void SetUp() override {
    models_ = std::make_shared<const rivulet::AsrModels>(testing_support::parakeet::loadModelSet(
        *directory_ / "set", fourNumberWords().layout(), rivulet::AsrModelVersion::v3));
  }
  void feed(SlidingWindowPreview& preview, const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 1600)
      preview.append(std::span(samples).subspan(at, std::min<std::size_t>(1600, samples.size() - at)));
  }

  static testing_support::TemporaryDirectory* directory_;
  std::shared_ptr<const rivulet::AsrModels> models_;
  AudioCodedModelSet set_ = fourNumberWords();
  testing_support::LogCapture logs_;
};
testing_support::TemporaryDirectory* SlidingWindowPreviewTest::directory_ = nullptr;

TEST_F(SlidingWindowPreviewTest, WordsGrowAsWindowsAreDecodedAndStopAfterCancel) {
  CodedAudio audio(set_);
  audio.silence(10);
  for (std::int64_t word : {101, 102, 103, 104}) audio.say(word).silence(12);
  audio.silence(60);  // enough for the last words' windows to be complete
  Texts texts;
  auto preview = std::make_unique<SlidingWindowPreview>(models_, SlidingWindowPreview::previewConfig());
  preview->start([&](const LivePreviewText& text) { texts.add(text); });
  feed(*preview, audio.samples());
  ASSERT_TRUE(texts.waitFor("one two three four")) << ::testing::PrintToString(texts.snapshot());

  // Every text extends the one before: the words are rebuilt from all tokens so far.
  const std::vector<std::string> all = texts.snapshot();
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].rfind(all[i - 1], 0), 0u) << all[i];

  // Windows of the trailing silence still in flight may repeat the last text; the audio fed
  // after the cancel adds no word.
  preview->cancel();
  feed(*preview, audio.samples());
  preview.reset();  // waits for the preview's thread: whatever it would still say, it has said
  const std::vector<std::string> after = texts.snapshot();
  for (std::size_t i = all.size(); i < after.size(); ++i)
    EXPECT_EQ(after[i], all.back()) << "after the cancel";
}

TEST_F(SlidingWindowPreviewTest, AStreamThatCannotStartIsLoggedAndStaysSilent) {
  rivulet::SlidingWindowAsrConfig tooLong = SlidingWindowPreview::previewConfig();
  tooLong.chunkSeconds = 30.0;
  Texts texts;
  auto preview = std::make_unique<SlidingWindowPreview>(models_, tooLong);
  preview->start([&](const LivePreviewText& text) { texts.add(text); });
  feed(*preview, std::vector<float>(64000, 0.0f));
  preview.reset();
  const std::vector<std::string> lines = logs_.messages("live-preview");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Live preview failed to start: Invalid configuration: ", 0), 0u) << lines[0];
  EXPECT_TRUE(texts.snapshot().empty());
}

// The preview's thread holds the models; once the preview is destroyed it must have let
// go of them, however far it got, so that nothing releases models after main returns.
TEST_F(SlidingWindowPreviewTest, DestroyingThePreviewWaitsUntilItsThreadHasReleasedTheModels) {
  CodedAudio audio(set_);
  audio.silence(10).say(101).silence(40);
  struct Case {
    const char* name;
    bool start;
    bool speak;   // feeds audio and waits for its text first
    bool cancel;  // cancels before the destructor does
  };
  const Case cases[] = {{"never started", false, false, false},
                        {"started, no audio yet", true, false, false},
                        {"speaking", true, true, false},
                        {"cancelled while speaking", true, true, true},
                        {"cancelled before any audio", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto models = std::make_shared<const rivulet::AsrModels>(*models_);
    const std::weak_ptr<const rivulet::AsrModels> held = models;
    Texts texts;
    auto preview =
        std::make_unique<SlidingWindowPreview>(std::move(models), SlidingWindowPreview::previewConfig());
    if (c.start) preview->start([&](const LivePreviewText& text) { texts.add(text); });
    if (c.speak) {
      feed(*preview, audio.samples());
      ASSERT_TRUE(texts.waitFor("one")) << ::testing::PrintToString(texts.snapshot());
      feed(*preview, audio.samples());  // more audio queued while the models are in use
    }
    if (c.cancel) preview->cancel();
    preview.reset();
    EXPECT_TRUE(held.expired());
  }
}

}  // namespace
}  // namespace quedra
