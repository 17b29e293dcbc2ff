// Frames while they are made: the one-shot stream's numbering, a session fed text piece by
// piece, and how both end: normally, with the generation's error, or with a cancellation,
// never leaving their worker running once dropped.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFrameStream.hpp"
#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"

namespace rivulet {
namespace {

using reridavor_testing::FolderPackSource;
using reridavor_testing::tinyEnglishPack;

// Shares one initialized manager among the tests and checks what readers of its streams and
// sessions receive. Frames are pulled until an empty result marks the normal end, then compared by
// their numbering with the list oneChunk builds. For a session the order is enqueue, finish, then
// read to the end; without finish, a cancellation or destruction has to end it. Hand-made
// producers stand in for synthesis where a test needs a worker that blocks or throws at a known
// moment.
ReridaVorManager& manager() {
  static ReridaVorManager instance("alba", ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                                   ReridaVorModelPlacement::gpu,
                                   std::make_shared<FolderPackSource>(tinyEnglishPack()));
  static std::once_flag initialized;
  // Should initialize throw, the flag stays unset and the next test tries again.
  std::call_once(initialized, [] { instance.initialize(); });
  return instance;
}

// Keeps a frame's numbering without its samples, so whole runs compare with the default equality.
struct Frame {
  std::int64_t frame;
  std::int64_t chunk;
  std::int64_t count;
  std::optional<std::int64_t> utterance;
  friend bool operator==(const Frame&, const Frame&) = default;
};

template <typename Next>
std::vector<Frame> readAll(Next next) {
  std::vector<Frame> frames;
  while (auto frame = next()) {
    EXPECT_EQ(frame->samples.size(), 1920U);
    frames.push_back({frame->frameIndex, frame->chunkIndex, frame->chunkCount, frame->utteranceIndex});
  }
  return frames;
}

// The short texts used here each give seven frames in a single chunk, and the frame index restarts
// at 0 for a new utterance.
std::vector<Frame> oneChunk(std::optional<std::int64_t> utterance) {
  std::vector<Frame> frames;
  for (std::int64_t i = 0; i < 7; ++i) frames.push_back({i, 0, 1, utterance});
  return frames;
}

TEST(ReridaVorStreamingTest, AStreamNumbersTheFramesOfItsChunks) {
  const auto stream = manager().synthesizeStreaming("Hello world.");
  EXPECT_EQ(readAll([&] { return stream->next(); }), oneChunk(std::nullopt));
}

TEST(ReridaVorStreamingTest, AStreamEndsWithItsErrorOrACancellationAndStopsItsWorkerWhenDropped) {
  // The producer yields one frame, then works until it is told to stop.
  const auto untilStopped = [](const std::function<void(ReridaVorAudioFrame)>& yield,
                               const std::stop_token& stop) {
    yield(ReridaVorAudioFrame{std::vector<float>(1920), 0, 0, 1, std::nullopt});
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so no wake-up but the stop request ends this wait. If the
    // stream failed to request a stop, the test would hang here.
    wake.wait(lock, stop, [] { return false; });
    return false;
  };
  ReridaVorFrameStream cancelled(untilStopped);
  ASSERT_TRUE(cancelled.next().has_value());
  cancelled.cancel();
  EXPECT_THROW(cancelled.next(), CancellationError);

  { ReridaVorFrameStream dropped(untilStopped); }  // returns only once the worker has ended

  ReridaVorFrameStream reader(untilStopped);
  ASSERT_TRUE(reader.next().has_value());
  std::stop_source readerStop;
  // Stopped before the read begins, and through the reader's own token rather than the stream's
  // cancel. The producer is still waiting, so the stream's destructor must stop it afterwards.
  readerStop.request_stop();
  EXPECT_THROW(reader.next(readerStop.get_token()), CancellationError);

  // The return type is spelled out because the body has no return statement to deduce bool from.
  ReridaVorFrameStream failing(
      [](const std::function<void(ReridaVorAudioFrame)>& yield, const std::stop_token&) -> bool {
        yield(ReridaVorAudioFrame{std::vector<float>(1920), 0, 0, 1, std::nullopt});
        throw std::runtime_error("mimi_decoder failed");
      });
  ASSERT_TRUE(failing.next().has_value());
  // The frame yielded before the failure is delivered first; the error surfaces on the following
  // read with its original type.
  EXPECT_THROW(failing.next(), std::runtime_error);
}

TEST(ReridaVorSessionTest, SpeaksEachTextAsAnUtteranceUntilFinished) {
  const auto session = manager().makeSession(std::nullopt, 0.7F, 3);
  session->enqueue("Hello.");
  // Blank text produces no frames and uses up no utterance number, so "Hello there." is utterance
  // 1, not 2.
  session->enqueue(" \n\t ");
  session->enqueue("Hello there.");
  session->finish();
  session->enqueue("Never spoken.");
  std::vector<Frame> expected = oneChunk(0);
  for (const Frame& frame : oneChunk(1)) expected.push_back(frame);
  EXPECT_EQ(readAll([&] { return session->nextFrame(); }), expected);

  // The same seed gives the same audio; another seed other audio.
  const auto samplesOf = [](std::uint64_t seed) {
    const auto run = manager().makeSession(std::string("alba"), 0.7F, seed);
    run->enqueue("Hello.");
    run->finish();
    std::vector<float> samples;
    while (auto frame = run->nextFrame())
      samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
    return samples;
  };
  EXPECT_EQ(samplesOf(8), samplesOf(8));
  EXPECT_NE(samplesOf(8), samplesOf(9));
}

TEST(ReridaVorSessionTest, ACancelledOrDroppedSessionEndsItsGeneration) {
  const auto waiting = manager().makeSession(std::nullopt);
  waiting->cancel();
  // Neither a text after the cancellation nor a second cancel may throw; the cancellation is
  // reported by the read.
  waiting->enqueue("Too late.");
  EXPECT_THROW(waiting->nextFrame(), CancellationError);
  waiting->cancel();

  // Dropped mid-text without finish or cancel: the destructor returns only when the
  // worker has stopped.
  auto dropped = manager().makeSession(std::nullopt);
  dropped->enqueue("Hello there, my friend.");
  // Reading one frame first makes sure that the worker is running when the session is dropped.
  ASSERT_TRUE(dropped->nextFrame().has_value());
  dropped.reset();

  // An unknown voice is refused while the session is being made, not at its first frame.
  EXPECT_THROW(manager().makeSession(std::string("nobody")), ReridaVorConstantsLoader::LoadError);
}

}  // namespace
}  // namespace rivulet
