/*
 * Drives the streaming manager from audio samples to text, with a small model set on disk whose
 * audio encodes known words, so every token and frame can be predicted. The suite writes that set
 * once; each test loads it and puts a WatchedModel in place of the preprocessor, which records one
 * length per window decoded and can fail or block a call. Tests take the update stream, start,
 * feed buffers, and then finish or cancel. Only after that may they drain the updates, because
 * draining waits for the stream to end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "tests/Rivulet/asr/parakeet/slidingwindow/SlidingWindowTestConfig.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/ForwardingModel.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using testing::slidingWindowTestConfig;
using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using Update = SlidingWindowTranscriptionUpdate;

// The last number of each entry is the word's confidence. The hesitant 109 has 0.3, far below the
// 0.85 that a confirmed window needs, while the counting words all have 0.9 or more.
AudioCodedModelSet codedSet() {
  return AudioCodedModelSet({{101, "\u2581one", 2, 0.95f},
                             {102, "\u2581two", 1, 0.95f},
                             {103, "\u2581three", 2, 0.9f},
                             {104, "\u2581four", 1, 0.95f},
                             {105, "\u2581five", 1, 0.95f},
                             {106, "\u2581six", 2, 0.9f},
                             {107, "\u2581seven", 1, 0.95f},
                             {108, "\u2581eight", 1, 0.9f},
                             {109, "\u2581um", 1, 0.3f}});
}

// Counting from one to eight and back over about 10 s: every overlap of two windows holds
// several words, so the run both windows saw is found and removed.
CodedAudio counting(const AudioCodedModelSet& set) {
  CodedAudio audio(set);
  audio.silence(10);
  // Every neighbouring pair of words occurs once in this order, since the way back reverses them.
  // A matching run of two or more words can therefore only mean the same place in the audio.
  for (std::int64_t word : {101, 102, 103, 104, 105, 106, 107, 108, 107, 106, 105, 104, 103, 102, 101})
    audio.say(word).silence(5);
  audio.silence(10);
  return audio;
}

// A model that passes every prediction on, noting the "audio_length" of each and failing
// or holding the calls a test picks.
class WatchedModel final : public testing_support::ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;
  using ForwardingModel::prediction;

  // Notes the length first, then waits while held, then fails or passes the input on. Because of
  // this order a test can see from lengths() that a window has entered the model while it is still
  // blocked there, and a failed window is listed too.
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    // Calls are numbered from 0, so a test that fails call 1 hits the second window.
    const int call = calls_++;
    {
      std::unique_lock lock(mutex_);
      if (const auto length = input.featureValue("audio_length")) lengths_.push_back(length->value(0));
      // Waiting gives up the mutex, so lengths() and hold() can be called from the test's thread
      // meanwhile. The predicate covers the case where nothing is held, and wakeups without a
      // cause.
      released_.wait(lock, [&] { return !held_; });
    }
    // Thrown after the lock's scope has ended, so the mutex is free during both the failure and
    // the real prediction.
    if (failing_(call)) throw std::runtime_error("encoder exploded");
    return ForwardingModel::prediction(input);
  }

  // The function is read without the mutex, so set it before streaming starts or after finish, not
  // while a window may be decoding.
  void failWhen(std::function<bool(int call)> failing) { failing_ = std::move(failing); }
  void hold(bool held) {
    {
      // The flag changes under the same mutex that the waiting call checks it with; otherwise a
      // release could slip in between the check and the wait and be missed.
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    released_.notify_all();
  }
  // Copies under the lock, as the manager may be decoding another window at the same time, and
  // converts the values to integers for comparison with sample counts.
  std::vector<std::int64_t> lengths() const {
    std::lock_guard lock(mutex_);
    return {lengths_.begin(), lengths_.end()};
  }

 private:
  // Counts over the life of the model, not of one manager: a second manager in the same test goes
  // on from the first one's number.
  std::atomic<int> calls_{0};
  std::function<bool(int)> failing_ = [](int) { return false; };
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<double> lengths_;
};

// Calls next() until it returns nothing, so it blocks for as long as the stream is open. Call it
// after finish or cancel.
std::vector<Update> drain(SlidingWindowAsrManager::UpdateStream& stream) {
  std::vector<Update> updates;
  while (auto update = stream.next()) updates.push_back(std::move(*update));
  return updates;
}

// The default step of 1600 samples is 0.1 s, which is no multiple of the 1280-sample frame, so
// buffer edges fall inside frames and the manager has to cut its windows independently of them.
void feed(SlidingWindowAsrManager& manager, const std::vector<float>& samples, std::size_t step = 1600) {
  for (std::size_t at = 0; at < samples.size(); at += step) {
    // The last buffer holds whatever is left; a full step there would reach past the end of the
    // samples.
    const std::size_t count = std::min(step, samples.size() - at);
    manager.streamAudio(platform::PcmBuffer::monoFloat(std::span(samples).subspan(at, count), 16000));
  }
}

// Joins the ids of all updates in order. Comparing the result with the audio's expected tokens
// reveals both a word lost between windows and one reported twice.
std::vector<std::int64_t> idsOf(const std::vector<Update>& updates) {
  std::vector<std::int64_t> ids;
  for (const Update& update : updates) ids.insert(ids.end(), update.tokenIds.begin(), update.tokenIds.end());
  return ids;
}

class SlidingWindowAsrManagerTest : public ::testing::Test {
 protected:
  // Writing the set is done once for all tests. The folder has to outlive each of them, because
  // SetUp loads the models from it again.
  static void SetUpTestSuite() {
    directory_ = new testing_support::TemporaryDirectory();
    codedSet().write(*directory_ / "set");
  }
  static void TearDownTestSuite() { delete directory_; }

  void SetUp() override {
    models_ = testing_support::parakeet::loadModelSet(*directory_ / "set", codedSet().layout(),
                                                      AsrModelVersion::v3);
    preprocessor_ = std::make_shared<WatchedModel>(models_.preprocessor);
    // The replacement must be made before a manager gets the models, or its windows would bypass
    // the watcher.
    models_.preprocessor = preprocessor_;
  }

  // Loads the models but does not begin streaming, so that a test can take the update stream
  // before the first window is decoded. The default pacing decodes each window by itself, which
  // keeps the number and lengths of the windows predictable.
  std::unique_ptr<SlidingWindowAsrManager> started(
      SlidingWindowAsrConfig config = slidingWindowTestConfig(),
      SlidingWindowAsrManager::Pacing pacing = SlidingWindowAsrManager::Pacing::decodeEveryWindow) {
    auto manager = std::make_unique<SlidingWindowAsrManager>(config, pacing);
    manager->loadModels(models_);
    return manager;
  }

  static testing_support::TemporaryDirectory* directory_;
  AsrModels models_;
  std::shared_ptr<WatchedModel> preprocessor_;
  // Test audio is built from this table, which has to be the same as the one written to disk; both
  // come from codedSet().
  AudioCodedModelSet set_ = codedSet();
  testing_support::LogCapture logs_;
};
testing_support::TemporaryDirectory* SlidingWindowAsrManagerTest::directory_ = nullptr;

TEST_F(SlidingWindowAsrManagerTest, WindowsGrowToTheirFullSizeThenSlideByOneChunk) {
  const CodedAudio audio = counting(set_);
  const std::vector<float> samples = audio.samples();
  auto manager = started();
  auto updates = manager->transcriptionUpdates();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, samples);
  const std::string text = manager->finish();
  // Cancelling after finish throws away nothing that was already sent: the updates are still
  // complete when they are drained below.
  manager->cancel();

  // Centre 20 frames, left 40, right 10: [0, 30), [0, 50), [0, 70), [20, 90), [40, 110)...
  // then the tail without right context.
  const std::int64_t frame = 1280;
  std::vector<std::int64_t> expected{30 * frame, 50 * frame, 70 * frame};
  const std::int64_t total = static_cast<std::int64_t>(samples.size());
  // The fourth window's centre starts at frame 60. It needs 20 frames of centre and 10 of right
  // context, so it is decoded once frame 90 has arrived, and from there on each window is 40 + 20
  // + 10 = 70 frames long.
  std::int64_t centre = 60 * frame;
  for (; centre + 30 * frame <= total; centre += 20 * frame) expected.push_back(70 * frame);
  // What is left is decoded by finish, from 40 frames before the centre up to the end of the
  // audio. Audio ending at frame 75 would give a tail of frames 20 to 75, 55 in length.
  for (; centre < total; centre += 20 * frame)
    expected.push_back(std::min(total, centre + 20 * frame) - (centre - 40 * frame));
  EXPECT_EQ(preprocessor_->lengths(), expected);

  const std::vector<Update> received = drain(updates);
  EXPECT_EQ(received.size(), expected.size());
  // Most audio is seen by several windows, yet each word must arrive exactly once and in order.
  EXPECT_EQ(idsOf(received), audio.expectedTokens());
  EXPECT_EQ(text, "one two three four five six seven eight seven six five four three two one");
  // Token times are on the stream's time line, one frame of emission delay early.
  std::vector<double> starts;
  for (const Update& update : received)
    for (const TokenTiming& timing : update.tokenTimings) starts.push_back(timing.startTime);
  ASSERT_EQ(starts.size(), audio.expectedFrames().size());
  for (std::size_t i = 0; i < starts.size(); ++i)
    EXPECT_NEAR(starts[i], static_cast<double>(audio.expectedFrames()[i] - 1) * 0.08, 1e-9) << i;
}

TEST_F(SlidingWindowAsrManagerTest, TextIsConfirmedOnlyAfterTheContextDelayAndTheNewestStaysVolatile) {
  const CodedAudio audio = counting(set_);
  auto manager = started();
  auto updates = manager->transcriptionUpdates();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, audio.samples());
  manager->finish();

  const std::vector<Update> received = drain(updates);
  std::string confirmedSoFar;
  std::int64_t window = 0;
  for (const Update& update : received) {
    ++window;
    // A window is decoded once its right context is in: 30, 50, 70, 90... frames received.
    const double receivedSeconds = std::min<double>(static_cast<double>(10 + 20 * window) * 1280 / 16000,
                                                    static_cast<double>(audio.samples().size()) / 16000);
    // The first window is decoded with 30 frames, 2.4 s, and the second with 50 frames, 4.0 s.
    // Only the first therefore falls under the 3 s that have to pass before text may be confirmed.
    if (receivedSeconds < 3.0) {
      EXPECT_FALSE(update.isConfirmed) << window;
    }
    if (update.isConfirmed) {
      EXPECT_GE(update.confidence, 0.85f);
    }
    if (update.tokenIds.empty()) {
      EXPECT_FALSE(update.isConfirmed) << "an empty window has confidence 0.1";
    }
  }
  // The checks in the loop are conditional and would all pass if nothing were ever confirmed, so
  // this asks for at least one confirmation.
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const Update& u) { return u.isConfirmed; }));
  // Every window's text is either confirmed or the one volatile text, never both.
  EXPECT_FALSE(manager->volatileTranscript().empty() && manager->confirmedTranscript().empty());
  EXPECT_EQ(manager->volatileTranscript(), received.back().text);
  // Searching for an empty text would always succeed at position 0, so a character that no
  // transcript contains is looked for instead.
  EXPECT_EQ(manager->confirmedTranscript().find(received.back().text.empty() ? "\x01" : received.back().text),
            std::string::npos);
}

TEST_F(SlidingWindowAsrManagerTest, UnconfirmedTextLeavesTheTranscriptsButNotTheFinalText) {
  // Two hesitant windows in a row: low confidence, so neither confirms the other.
  CodedAudio audio(set_);
  audio.silence(10).say(101).silence(25).say(109).silence(18).say(109).silence(30);
  auto manager = started();
  auto updates = manager->transcriptionUpdates();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, audio.samples());
  const std::string text = manager->finish();

  EXPECT_EQ(text, "one um um");
  // The word has left the volatile text without being confirmed. It still appears in the result of
  // finish, which covers the tokens of every window and not only the confirmed ones.
  EXPECT_EQ(manager->confirmedTranscript().find("one"), std::string::npos);
  EXPECT_NE(drain(updates).size(), 0u);
}

TEST_F(SlidingWindowAsrManagerTest, FinishDecodesPendingAudioAsALastWindow) {
  // Shorter than the first window: nothing is decoded while streaming.
  CodedAudio shortAudio(set_);
  shortAudio.silence(3).say(101).say(102).silence(5);
  // Ending off a frame boundary: the window is aligned with zeros, and the front end is
  // still told the samples' own count.
  std::vector<float> samples = shortAudio.samples();
  // 700 samples are less than a frame, so the total is no longer a multiple of 1280.
  samples.resize(samples.size() + 700, 0.0f);
  auto manager = started();
  auto updates = manager->transcriptionUpdates();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, samples);
  EXPECT_EQ(manager->finish(), "one two");
  // One call, with the unpadded count: a padded length would make the model take the added zeros
  // for recorded audio.
  EXPECT_EQ(preprocessor_->lengths(), (std::vector<std::int64_t>{static_cast<std::int64_t>(samples.size())}));
  EXPECT_EQ(manager->finish(), "one two") << "a second finish decodes nothing new";
  EXPECT_EQ(preprocessor_->lengths().size(), 1u);
  EXPECT_EQ(drain(updates).size(), 1u);

  // No audio at all is not an error: finish returns empty text without a window to decode.
  auto silent = started();
  silent->startStreaming(AudioSource::system);
  EXPECT_EQ(silent->finish(), "");
  EXPECT_EQ(silent->source(), AudioSource::system);
}

TEST_F(SlidingWindowAsrManagerTest, AFailingWindowIsCountedAndTheStreamGoesOn) {
  const CodedAudio audio = counting(set_);
  // Call 1 is the window over frames 0 to 50. The next one covers frames 0 to 70, so the words of
  // the failed window are decoded there after all.
  preprocessor_->failWhen([](int call) { return call == 1; });
  auto manager = started();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, audio.samples());
  const std::string text = manager->finish();
  EXPECT_EQ(manager->failedWindowCount(), 1);
  EXPECT_EQ(text, "one two three four five six seven eight seven six five four three two one")
      << "the next window's left context covers the failed one";

  // The new manager uses the same watched preprocessor through models_, and the first one has
  // finished, so the function can be exchanged here.
  preprocessor_->failWhen([](int) { return true; });
  auto failing = started();
  failing->startStreaming(AudioSource::microphone);
  feed(*failing, audio.samples());
  try {
    // A single failure is only counted, but when no window succeeds finish throws with the model's
    // own error as the cause, so a broken model is not mistaken for silence.
    failing->finish();
    FAIL() << "every window failed";
  } catch (const SlidingWindowAsrError& error) {
    EXPECT_EQ(error.kind(), SlidingWindowAsrError::Kind::modelProcessingFailed);
    EXPECT_EQ(error.errorDescription(), "Model processing failed: encoder exploded");
  }
}

TEST_F(SlidingWindowAsrManagerTest, CancelEndsTheUpdateStreamAndDropsLaterAudio) {
  const CodedAudio audio = counting(set_);
  preprocessor_->hold(true);
  auto manager = started();
  auto updates = manager->transcriptionUpdates();
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, audio.samples());
  // The model is still held at this point, so cancel must return without waiting for the running
  // prediction; if it waited, the test would hang here.
  manager->cancel();
  preprocessor_->hold(false);
  // This audio would be enough for many windows, but the stream has ended and none of it may reach
  // the models.
  feed(*manager, audio.samples());
  EXPECT_TRUE(drain(updates).empty()) << "the window in the models was cancelled";
  EXPECT_EQ(manager->finish(), "");
  EXPECT_EQ(manager->failedWindowCount(), 0) << "a cancellation is no failure";
  // Zero or one call, depending on whether the decoder had reached the model before the
  // cancellation.
  EXPECT_LE(preprocessor_->lengths().size(), 1u);
}

TEST_F(SlidingWindowAsrManagerTest, ReadingTheUpdatesAgainEndsTheEarlierReadersStream) {
  const CodedAudio audio = counting(set_);
  auto manager = started();
  auto first = manager->transcriptionUpdates();
  auto second = manager->transcriptionUpdates();
  // Checked before streaming starts: taking the second stream has already closed the first, so
  // next() returns at once instead of blocking.
  EXPECT_FALSE(first.next().has_value()) << "the first reader is not left waiting";
  manager->startStreaming(AudioSource::microphone);
  feed(*manager, audio.samples());
  manager->finish();
  manager->cancel();
  // The reader that came last gets every token, so nothing was lost to the closed stream.
  EXPECT_EQ(idsOf(drain(second)), audio.expectedTokens());
}

TEST_F(SlidingWindowAsrManagerTest, KeepingUpDecodesTheWaitingWindowsAsOneAndSkipsWhatDoesNotFit) {
  // The first window is held in the models while the rest of the audio arrives.
  const auto behind = [&](const std::vector<float>& samples) {
    auto manager = started(slidingWindowTestConfig(), SlidingWindowAsrManager::Pacing::keepUp);
    manager->startStreaming(AudioSource::microphone);
    preprocessor_->hold(true);
    // The watcher is shared by both runs of this lambda, so calls are counted from here and not
    // from zero.
    const std::size_t before = preprocessor_->lengths().size();
    // Thirty frames are exactly the 20 of the first centre and the 10 of its right context, enough
    // for one window and no more. The loop that follows waits until this window is inside the
    // model, so that all later audio piles up behind it.
    feed(*manager, std::vector<float>(samples.begin(), samples.begin() + 30 * 1280));
    while (preprocessor_->lengths().size() == before) std::this_thread::yield();
    feed(*manager, std::vector<float>(samples.begin() + 30 * 1280, samples.end()));
    // Only now can the decoder go on, and it finds everything that arrived in the meantime waiting
    // at once.
    preprocessor_->hold(false);
    const std::string text = manager->finish();
    return std::make_tuple(text, manager->skippedWindowCount(), preprocessor_->lengths().size() - before);
  };

  const CodedAudio audio = counting(set_);
  const auto [text, skipped, decoded] = behind(audio.samples());
  EXPECT_EQ(text, "one two three four five six seven eight seven six five four three two one");
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(decoded, 3u) << "the held window, one for everything waiting, the tail";

  // Far behind: more waits than one model input holds. The newest audio is still decoded.
  CodedAudio longer(set_);
  // One model input takes 240000 samples, or 187.5 frames. The 200 frames of silence alone exceed
  // that, so the oldest part is skipped and the words at the end are still heard.
  longer.silence(200).say({101, 102}).silence(10);
  const auto [lastText, lastSkipped, lastDecoded] = behind(longer.samples());
  EXPECT_GT(lastSkipped, 0);
  EXPECT_EQ(lastDecoded, 3u);
  EXPECT_EQ(lastText, "one two");
}

TEST_F(SlidingWindowAsrManagerTest, StartingNeedsAValidConfigurationAndModels) {
  SlidingWindowAsrManager unloaded(slidingWindowTestConfig());
  EXPECT_THROW(unloaded.startStreaming(AudioSource::microphone), ASRError);
  SlidingWindowAsrConfig tooLong = slidingWindowTestConfig();
  // With 3.2 s of left and 0.8 s of right context the window becomes 18 s, beyond the limit of 15
  // s. Loading the models does not notice this; starting does.
  tooLong.chunkSeconds = 14.0;
  auto manager = started(tooLong);
  EXPECT_THROW(manager->startStreaming(AudioSource::microphone), SlidingWindowAsrError);

  auto cleaned = started();
  // Cleaning up gives the models away, so starting fails with the same error type as for a manager
  // that never had any.
  cleaned->cleanup();
  EXPECT_THROW(cleaned->startStreaming(AudioSource::microphone), ASRError);
}

TEST(SlidingWindowFrameOffsetTest, MovesFramesByWholeFramesOfTheWindowStart) {
  const std::vector<std::int64_t> frames{0, 3, 7};
  // The window start is divided by 1280 and cut towards zero, so 1279 and -1279 both move nothing;
  // rounding down would turn the second into -1. A start of 2560 adds two frames to each.
  EXPECT_EQ(SlidingWindowAsrManager::applyGlobalFrameOffset(frames, 1279), frames);
  EXPECT_EQ(SlidingWindowAsrManager::applyGlobalFrameOffset(frames, -1279), frames);
  EXPECT_EQ(SlidingWindowAsrManager::applyGlobalFrameOffset(frames, 2560),
            (std::vector<std::int64_t>{2, 5, 9}));
  EXPECT_TRUE(SlidingWindowAsrManager::applyGlobalFrameOffset({}, 2560).empty());
}

}  // namespace
}  // namespace rivulet
