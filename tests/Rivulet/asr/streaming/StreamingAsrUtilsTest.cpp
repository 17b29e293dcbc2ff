/*
 * Checks the helpers for streaming recognition: draining the buffer in fixed-size chunks, clearing
 * state and reporting a partial transcript. The drain tests pass a buffer of known values and a
 * callback that records or throws, then look at what is left behind as well. The notification test
 * uses the log as its evidence, as failures there do not reach the caller.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>

#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

// Counting from 1 keeps real samples apart from the zeros of the padding, and sample i holds i +
// 1, so a shifted or dropped sample shows.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), 1.0f);
  return samples;
}

TEST(StreamingAsrUtilsTest, RemainingAudioIsDecodedWholeWithOnlyTheLastChunkPadded) {
  const struct {
    std::size_t buffered;
    std::vector<std::size_t> realSamplesPerChunk;
  } cases[] = {
      {0, {}},
      {100, {100}},
      {2560, {2560}},
      {3000, {2560, 440}},  // nothing past the first chunk is dropped
      {5200, {2560, 2560, 80}},
  };
  for (const auto& row : cases) {
    std::vector<float> buffer = ramp(row.buffered);
    std::vector<std::vector<float>> chunks;
    const bool processed = StreamingAsrUtils::processRemainingAudio(
        buffer, 2560, [&](std::span<const float> chunk) { chunks.emplace_back(chunk.begin(), chunk.end()); });
    EXPECT_EQ(processed, row.buffered > 0);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(chunks.size(), row.realSamplesPerChunk.size()) << row.buffered;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      ASSERT_EQ(chunks[i].size(), 2560u);
      for (std::size_t s = 0; s < 2560; ++s) {
        // For 3000 samples the second chunk starts at offset 2560: its sample 439 is 3000, the
        // last real one, and sample 440 onwards is zero.
        const float expected = s < row.realSamplesPerChunk[i] ? static_cast<float>(offset + s + 1) : 0.0f;
        ASSERT_EQ(chunks[i][s], expected) << "chunk " << i << " sample " << s;
      }
      offset += row.realSamplesPerChunk[i];
    }
  }
}

TEST(StreamingAsrUtilsTest, AFailingChunkStaysAtTheFrontOfTheBuffer) {
  std::vector<float> buffer = ramp(3000);
  int calls = 0;
  EXPECT_THROW(StreamingAsrUtils::processRemainingAudio(buffer, 2560,
                                                        [&](std::span<const float>) {
                                                          if (++calls == 2)
                                                            throw std::runtime_error("model failed");
                                                        }),
               std::runtime_error);
  // The first chunk has gone, and the 440 samples left were already padded to a whole chunk before
  // the failing call, so the padding stays in the buffer with them.
  ASSERT_EQ(buffer.size(), 2560u);
  EXPECT_EQ(buffer.front(), 2561.0f);
  EXPECT_EQ(buffer[439], 3000.0f);
  EXPECT_EQ(buffer[440], 0.0f);
}

TEST(StreamingAsrUtilsTest, ResetEmptiesTheSharedState) {
  std::vector<float> audio{1, 2};
  std::vector<std::int64_t> ids{3};
  std::int64_t chunks = 4;
  StreamingAsrUtils::resetSharedState(audio, ids, chunks);
  EXPECT_TRUE(audio.empty());
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(chunks, 0);
}

// A partial transcript reaches a set callback; the transcript is not made without one, and
// a failure of either is logged, never passed on, since the chunk is already committed.
TEST(StreamingAsrUtilsTest, APartialTranscriptFailureIsLoggedNotThrown) {
  // In the row without a callback the transcript would throw if it were made; the empty log shows
  // that it was not. In the last row the transcript fails first, so the callback gets nothing.
  const struct {
    const char* name;
    bool callbackSet;
    bool callbackThrows;
    bool transcriptThrows;
    std::vector<std::string> received;
    std::vector<std::string> logged;
  } cases[] = {
      {"delivered", true, false, false, {"w1 w2"}, {}},
      {"no callback", false, false, true, {}, {}},
      {"callback fails", true, true, false, {"w1 w2"}, {"Partial transcript callback failed: listener gone"}},
      {"transcript fails", true, false, true, {}, {"Partial transcript callback failed: no tokenizer"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> received;
    std::function<void(const std::string&)> callback;
    if (row.callbackSet)
      callback = [&](const std::string& text) {
        received.push_back(text);
        if (row.callbackThrows) throw std::runtime_error("listener gone");
      };
    const auto transcript = [&]() -> std::string {
      if (row.transcriptThrows) throw std::runtime_error("no tokenizer");
      return "w1 w2";
    };
    // In place before the call, and new for each row, so that messages of one row do not count for
    // the next.
    testing_support::LogCapture logs;
    EXPECT_NO_THROW(StreamingAsrUtils::notifyPartial(callback, transcript, AppLogger("Partials")));
    EXPECT_EQ(received, row.received);
    EXPECT_EQ(logs.messages("Partials"), row.logged);
  }
}

}  // namespace
}  // namespace rivulet
