/*
 * Checks a memo that lets one caller claim a window, decode it and leave the result for others to
 * find. A claim comes first; fulfil, fail or abandon then settles that window, while seal and
 * close end the waits on the memo as a whole. The first test shows that a result is found only
 * under an identical key. The second runs find on another thread and checks what each ending, or a
 * stop request, gives the waiter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/longaudio/WindowMemo.hpp"

namespace rivulet {
namespace {

WindowMemo::Key window() {
  WindowMemo::Key key;
  // The NaN is not equal to itself as a float, yet this key must be found again, while 0 and -0,
  // equal as floats, must count as different. Comparing samples with == would fail on both.
  key.samples = {0.25f, -0.5f, 0.0f, std::nanf("")};
  key.actualAudioFrames = 3;
  key.window.globalFrameOffset = 155;
  key.window.contextFrameAdjustment = 1;
  return key;
}

std::vector<FrameToken> tokens() { return {FrameToken{7, 160, 0.9f, 2}}; }

TEST(WindowMemoTest, OnlyTheExactInputFindsAWindow) {
  WindowMemo memo;
  ASSERT_TRUE(memo.claim(window()));
  EXPECT_FALSE(memo.claim(window())) << "claimed once";
  memo.fulfil(window(), tokens());
  const auto found = memo.find(window(), {});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().token, 7);

  struct Change {
    const char* name;
    void (*apply)(WindowMemo::Key&);
  };
  const Change changes[] = {
      {"one sample", [](WindowMemo::Key& k) { k.samples[1] = std::nextafter(-0.5f, 0.0f); }},
      {"signed zero", [](WindowMemo::Key& k) { k.samples[2] = -0.0f; }},
      {"one sample more", [](WindowMemo::Key& k) { k.samples.push_back(0.0f); }},
      {"real frames", [](WindowMemo::Key& k) { k.actualAudioFrames = 4; }},
      {"place on the stream", [](WindowMemo::Key& k) { k.window.globalFrameOffset = 156; }},
      {"context", [](WindowMemo::Key& k) { k.window.contextFrameAdjustment = 0; }},
      {"last window", [](WindowMemo::Key& k) { k.window.isLastChunk = true; }},
      {"withheld tokens", [](WindowMemo::Key& k) { k.window.emitTokensAfterGlobalFrame = 155; }},
      {"start frame", [](WindowMemo::Key& k) { k.window.initialTimeIndexOverride = 0; }},
      {"language", [](WindowMemo::Key& k) { k.language = Language::english; }},
      {"shorter padding", [](WindowMemo::Key& k) { k.maxModelSamples = 120000; }},
  };
  for (const Change& change : changes) {
    WindowMemo::Key other = window();
    change.apply(other);
    // None of these keys was claimed, so find has nothing to wait for and returns empty.
    EXPECT_FALSE(memo.find(other, {}).has_value()) << change.name;
  }
  // Only the one successful find counts; the misses above leave the figure alone.
  EXPECT_EQ(memo.foundCount(), 1u);
}

TEST(WindowMemoTest, AWindowBeingDecodedIsWaitedForAndItsEndReachesTheWaiter) {
  struct Case {
    const char* name;
    void (*settle)(WindowMemo&);
    bool found;
    bool throws;
  };
  const Case cases[] = {
      {"decoded", [](WindowMemo& m) { m.fulfil(window(), tokens()); }, true, false},
      {"failed",
       [](WindowMemo& m) { m.fail(window(), std::make_exception_ptr(ASRError::processingFailed("lost"))); },
       false, true},
      {"abandoned", [](WindowMemo& m) { m.abandon(window()); }, false, false},
      {"sealed", [](WindowMemo& m) { m.seal(); }, false, false},
      {"closed", [](WindowMemo& m) { m.close(); }, false, false},
  };
  for (const Case& c : cases) {
    WindowMemo memo;
    // Claimed before the waiter starts, so that find meets a window in progress and not an unknown
    // one.
    ASSERT_TRUE(memo.claim(window()));
    std::optional<std::vector<FrameToken>> found;
    bool threw = false;
    // Nothing orders find against the settling below, so the expected result must hold whether the
    // waiter is already blocked or comes late.
    std::thread waiter([&] {
      try {
        found = memo.find(window(), {});
      } catch (const ASRError&) {
        threw = true;
      }
    });
    c.settle(memo);
    // The join must come before the checks: the waiter writes `found` and `threw` without a lock.
    waiter.join();
    EXPECT_EQ(found.has_value(), c.found) << c.name;
    EXPECT_EQ(threw, c.throws) << c.name;
  }

  // A stop ends the wait with nothing.
  WindowMemo memo;
  ASSERT_TRUE(memo.claim(window()));
  std::stop_source stop;
  // Starts out holding an empty list, so the check below passes only if find really returned
  // nothing.
  std::optional<std::vector<FrameToken>> found{std::vector<FrameToken>{}};
  std::thread waiter([&] { found = memo.find(window(), stop.get_token()); });
  stop.request_stop();
  waiter.join();
  EXPECT_FALSE(found.has_value());

  memo.close();
  EXPECT_FALSE(memo.claim(window())) << "closed for good";

  // After the seal nothing is claimed: the run after the end never waits for early work.
  WindowMemo sealed;
  sealed.seal();
  EXPECT_FALSE(sealed.claim(window()));
}

}  // namespace
}  // namespace rivulet
