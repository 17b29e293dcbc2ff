/*
 * Exercises a session that keeps one recognizer and one engine per audio source, over models it
 * gets through a loader callback. The fixture hands out a loader that counts its calls and can be
 * told to fail, and it captures the log, so a test can tell a fresh load or a new object from a
 * reused one. Engines come from a fake maker whose product counts its loads and resets. The tests
 * go through creation, failed starts and cleanup by way of pointers, counters and log lines.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrSession.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using testing_support::parakeet::AudioCodedModelSet;

class FakeEngine final : public StreamingAsrManager {
 public:
  explicit FakeEngine(bool failingReset) : failingReset_(failingReset) {}
  std::string displayName() const override { return "Fake"; }
  void loadModels() override { ++loads; }
  void appendAudio(const platform::PcmBuffer&) override {}
  void processBufferedAudio() override {}
  std::string finish() override { return {}; }
  void cleanup() noexcept override {}
  void setPartialTranscriptCallback(TranscriptCallback) override {}
  std::string getPartialTranscript() const override { return {}; }
  // The count goes up before the throw, so a test can see that a reset was attempted even when it
  // failed.
  void reset() override {
    ++resets;
    if (failingReset_) throw std::runtime_error("reset failed");
  }
  int loads = 0, resets = 0;

 private:
  bool failingReset_;
};

class FakeVariant final : public StreamingEngineMaker {
 public:
  explicit FakeVariant(bool failingReset = false) : failingReset_(failingReset) {}
  std::string displayName() const override { return "Fake streaming"; }
  std::shared_ptr<StreamingAsrManager> createManager(
      const std::optional<platform::ModelConfiguration>&) const override {
    return std::make_shared<FakeEngine>(failingReset_);
  }

 private:
  bool failingReset_;
};

class SlidingWindowAsrSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A vocabulary of one token is enough here, since the tests look at the session's bookkeeping
    // and send no audio.
    const AudioCodedModelSet set({{101, "\u2581one", 1, 0.9f}});
    set.write(directory_ / "set");
    models_ = testing_support::parakeet::loadModelSet(directory_ / "set", set.layout(), AsrModelVersion::v3);
  }
  SlidingWindowAsrSession::ModelSetLoader loader() {
    // The lambda holds the fixture's address and reads failLoads_ at each call, so a test can
    // switch failure on or off after the session was built. Failed calls count in loads_ too.
    return [this] {
      ++loads_;
      if (failLoads_) throw ASRError::modelLoadFailed();
      return models_;
    };
  }

  // Declared before models_, so the folder the models were loaded from is destroyed after them.
  testing_support::TemporaryDirectory directory_;
  testing_support::LogCapture logs_;
  AsrModels models_;
  int loads_ = 0;
  bool failLoads_ = false;
};

TEST_F(SlidingWindowAsrSessionTest, OneRecognizerPerSourceOverModelsLoadedOnce) {
  SlidingWindowAsrSession session(loader());
  const auto microphone =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  SlidingWindowAsrConfig other = SlidingWindowAsrConfig::defaultConfig();
  other.chunkSeconds = 20.0;  // would not validate: the existing recognizer is returned instead
  EXPECT_EQ(session.createStream(AudioSource::microphone, other), microphone);
  const auto system = session.createStream(AudioSource::system, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_NE(system, microphone);
  EXPECT_EQ(system->source(), AudioSource::system);
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(session.activeStreams().size(), 2u);
  const auto messages = logs_.messages("SlidingWindowSession");
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Stream already exists for source: microphone. Returning existing stream."),
            1);

  // Removal makes the session forget the recognizer, so the next request for the microphone builds
  // another one instead of returning the old pointer.
  session.removeStream(AudioSource::microphone);
  session.removeStream(AudioSource::microphone);  // nothing left: no change, no log line
  EXPECT_EQ(session.getStream(AudioSource::microphone), nullptr);
  EXPECT_NE(session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig()),
            microphone);
}

TEST_F(SlidingWindowAsrSessionTest, AFailedStartOrLoadRegistersNothing) {
  SlidingWindowAsrSession session(loader());
  SlidingWindowAsrConfig tooLong = SlidingWindowAsrConfig::defaultConfig();
  tooLong.chunkSeconds = 20.0;
  EXPECT_THROW(session.createStream(AudioSource::microphone, tooLong), SlidingWindowAsrError);
  EXPECT_EQ(session.getStream(AudioSource::microphone), nullptr);

  // The first session has already called the loader once, although its start failed on the 20 s
  // chunk. The second session adds one failed and one successful call, which gives the 3 expected
  // below.
  failLoads_ = true;
  SlidingWindowAsrSession unloaded(loader());
  EXPECT_THROW(unloaded.createStream(AudioSource::system, SlidingWindowAsrConfig::defaultConfig()), ASRError);
  failLoads_ = false;
  EXPECT_NO_THROW(unloaded.createStream(AudioSource::system, SlidingWindowAsrConfig::defaultConfig()));
  EXPECT_EQ(loads_, 3) << "a failed load is tried again";
}

TEST_F(SlidingWindowAsrSessionTest, CleanupCancelsResetsAndForgetsEverything) {
  SlidingWindowAsrSession session(loader());
  const auto stream = session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  // Taken before the cleanup, so that the end of the updates can be observed afterwards.
  auto updates = stream->transcriptionUpdates();
  // The cast gives access to the fake's counters, and the assertion after it stops the test before
  // a null pointer could be used.
  const auto engine =
      std::dynamic_pointer_cast<FakeEngine>(session.createEngine(FakeVariant(true), AudioSource::microphone));
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->loads, 1);
  // This maker would build an engine whose reset succeeds, but the source already has one, so the
  // first engine comes back.
  EXPECT_EQ(session.createEngine(FakeVariant(), AudioSource::microphone), engine);

  session.cleanup();
  EXPECT_FALSE(updates.next().has_value()) << "the recognizer was cancelled";
  EXPECT_EQ(engine->resets, 1) << "a failing reset is still forgotten";
  EXPECT_TRUE(session.activeStreams().empty());
  EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
  const auto messages = logs_.messages("SlidingWindowSession");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Reset engine for source: microphone"),
            messages.end());
  EXPECT_EQ(messages.back(), "SlidingWindowAsrSession cleanup complete");

  session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_EQ(loads_, 2) << "the models are loaded anew after a cleanup";
}

}  // namespace
}  // namespace rivulet
