#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/asr/streaming/multilingual/NemotronBlankSpanTracker.hpp"

namespace rivulet {
namespace {

constexpr float kThreshold = 0.1f;
constexpr std::size_t kWindow = NemotronBlankSpanTracker::kWindowSamples;

// One 80 ms window a character: 'x' energetic (RMS 0.5), '.' quiet (RMS 0.01).
std::vector<float> windows(const std::string& pattern) {
  std::vector<float> samples;
  for (const char c : pattern) samples.insert(samples.end(), kWindow, c == 'x' ? 0.5f : 0.01f);
  return samples;
}

struct Seen {
  std::int64_t startFrame, lastSpeechFrame, preRollFrames;
  std::size_t audioWindows;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> follow(NemotronBlankSpanTracker& tracker, const std::vector<std::string>& chunks) {
  std::vector<Seen> seen;
  for (const std::string& chunk : chunks)
    tracker.follow(windows(chunk), [&](NemotronBlankSpanTracker::Span span) {
      seen.push_back(
          {span.startFrame, span.lastSpeechFrame, span.preRollFrames, span.audio.size() / kWindow});
    });
  return seen;
}

TEST(NemotronBlankSpanTrackerTest, SpansCloseAfterTwoQuietWindowsWhenTwoWereEnergetic) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Seen> spans;
  } cases[] = {
      {"pre-roll, two energetic, two quiet", {"..xx.."}, {{2, 3, 2, 6}}},
      {"pre-roll keeps three windows", {".....xx.."}, {{5, 6, 3, 7}}},
      {"one energetic window is not worth a look", {"x.."}, {}},
      {"a single quiet window does not close", {"x.x.x"}, {}},
      {"windows are numbered across chunks", {"..", "xx", ".."}, {{2, 3, 2, 6}}},
      // The quiet windows that closed the first span belong to it, not to the second's pre-roll.
      {"two spans in one chunk", {"xx..xx.."}, {{0, 1, 0, 4}, {4, 5, 0, 4}}},
  };
  for (const auto& c : cases) {
    NemotronBlankSpanTracker tracker(kThreshold);
    EXPECT_EQ(follow(tracker, c.chunks), c.spans) << c.name;
  }
}

TEST(NemotronBlankSpanTrackerTest, CloseEndsAnOpenSpanAndResetStartsTheCountAgain) {
  NemotronBlankSpanTracker tracker(kThreshold);
  EXPECT_TRUE(follow(tracker, {".xx."}).empty());
  const auto span = tracker.close();
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->startFrame, 1);
  EXPECT_EQ(span->lastSpeechFrame, 2);
  EXPECT_EQ(span->audio.size(), 4 * kWindow);  // one pre-roll window, the span's three
  EXPECT_FALSE(tracker.close().has_value());   // nothing open any more

  // A part window is not walked: the span it would close stays open.
  std::vector<float> partWindow = windows("xx.");
  partWindow.insert(partWindow.end(), kWindow / 2, 0.01f);
  tracker.follow(partWindow,
                 [](NemotronBlankSpanTracker::Span) { ADD_FAILURE() << "closed on a part window"; });
  tracker.reset();
  EXPECT_EQ(follow(tracker, {"xx.."}), (std::vector<Seen>{{0, 1, 0, 4}}));
}

TEST(NemotronBlankSpanTrackerTest, ASpanLongerThanFifteenSecondsIsNotWorthALook) {
  NemotronBlankSpanTracker tracker(kThreshold);
  // The closing quiet windows count: 186 + 2 windows are 240640 samples, 185 + 2 are 239360.
  EXPECT_TRUE(follow(tracker, {std::string(186, 'x') + ".."}).empty());
  NemotronBlankSpanTracker within(kThreshold);
  EXPECT_EQ(follow(within, {std::string(185, 'x') + ".."}).size(), 1U);
}

}  // namespace
}  // namespace rivulet
