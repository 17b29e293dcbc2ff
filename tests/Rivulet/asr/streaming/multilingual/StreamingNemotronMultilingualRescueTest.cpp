#include <gtest/gtest.h>

#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;

// Chunks of two 80 ms windows fed one process() call each (no look-ahead), so encoder call
// n is chunk n of the stream until a rescue pass, whose chunks follow as the next calls.
struct RescueCase {
  std::string name;
  std::vector<std::string> chunks;
  std::map<std::pair<int, int>, std::vector<int>> tokens;  // (encoder call, frame) -> tokens
  bool finishWithSpanOpen;
  std::string text;
  std::vector<double> starts;
  std::vector<std::string> partials;
  std::int64_t detected, rescued;
};

TEST(StreamingNemotronMultilingualRescueTest, BlankSpansAreDecodedAgainAndSplicedAtTheirTime) {
  const std::vector<RescueCase> cases{
      // Pre-roll windows 0-2, speech at 3 and 4, closed at window 6: frames 0 to 5 are
      // decoded again in calls 4 to 8, and the word found at frame 0 goes before w1.
      {"splice before",
       {"..", ".H", "H.", "..", ".."},
       {{{0, 1}, {1}}, {{4, 0}, {2}}, {{9, 0}, {9}}},
       false,
       "w2 w1 w9",
       {0.0, 0.08, 0.64},
       {"w1", "w2 w1", "w2 w1 w9"},
       1,
       1},
      // Speech at windows 2 and 3: a word found at frame 5 is moved to the span's end, frame 4.
      {"clamped", {"..", "HH", "..", ".."}, {{{5, 1}, {5}}}, false, "w5", {0.32}, {"w5"}, 1, 1},
      {"punctuation only",
       {"..", ".H", "H.", ".."},
       {{{0, 1}, {1}}, {{4, 0}, {kComma}}},
       false,
       "w1",
       {0.08},
       {"w1"},
       1,
       0},
      // A word inside the look-back window: the span was not blank.
      {"already a word", {"..", ".H", "H.", ".."}, {{{2, 1}, {3}}}, false, "w3", {0.40}, {"w3"}, 0, 0},
      {"one energetic window", {"..", ".H", "..", ".."}, {{{4, 0}, {2}}}, false, "", {}, {}, 0, 0},
      // finish() closes the span still open, before the text is made.
      {"open at finish", {"..", "HH"}, {{{2, 0}, {7}}}, true, "w7", {0.0}, {"w7"}, 1, 1},
  };
  for (const RescueCase& c : cases) {
    MultilingualModels models({"encoder", "decoder_joint_argmax"});
    models.byCall = true;
    models.script = [&c](int call, int frame) {
      const auto found = c.tokens.find({call, frame});
      return found == c.tokens.end() ? std::vector<int>{} : found->second;
    };
    auto recognizer = models.recognizer();
    std::vector<std::string> partials;
    recognizer->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    for (const std::string& chunk : c.chunks) recognizer->process(windows(chunk));
    const auto [text, timings] = recognizer->finishWithTokenTimings();
    EXPECT_EQ(text, c.text) << c.name;
    std::vector<double> starts;
    for (const TokenTiming& timing : timings) starts.push_back(timing.startTime);
    ASSERT_EQ(starts.size(), c.starts.size()) << c.name;
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << c.name << " " << i;
    EXPECT_EQ(partials, c.partials) << c.name;
    EXPECT_EQ(recognizer->counters().detectedBlankSpanCount, c.detected) << c.name;
    EXPECT_EQ(recognizer->counters().blankRescueCount, c.rescued) << c.name;
    // The pass is not counted as the stream's chunks.
    EXPECT_EQ(recognizer->processedChunks(), static_cast<std::int64_t>(c.chunks.size())) << c.name;
    recognizer->reset();
    EXPECT_EQ(recognizer->counters().detectedBlankSpanCount, 0);
    EXPECT_EQ(recognizer->counters().blankRescueCount, 0);
  }
}

TEST(StreamingNemotronMultilingualRescueTest, SwitchedOffOrOverflowingSpansAreNotRescued) {
  const std::map<std::pair<int, int>, std::vector<int>> rescueWord{{{2, 0}, {7}}};
  {
    testing_support::ScopedEnvironment environment;
    environment.set("RIVULET_DISABLE_BLANK_RESCUE", "1");
    MultilingualModels models({"encoder", "decoder_joint_argmax"});
    models.byCall = true;
    auto recognizer = models.recognizer();
    recognizer->process(windows("..HH...."));
    EXPECT_EQ(recognizer->finish(), "");
    EXPECT_EQ(models.encoderCalls, 4);
    EXPECT_EQ(recognizer->counters().detectedBlankSpanCount, 0);
  }
  // Sixteen seconds of speech outgrow the span's 15 s of audio.
  MultilingualModels models({"encoder", "decoder_joint_argmax"});
  auto recognizer = models.recognizer();
  recognizer->process(loud(16 * 16000));
  recognizer->process(quiet(kChunk));
  EXPECT_EQ(recognizer->finish(), "");
  EXPECT_EQ(recognizer->counters().detectedBlankSpanCount, 0);
  EXPECT_EQ(models.encoderCalls, static_cast<int>(recognizer->processedChunks()));
}

}  // namespace
}  // namespace rivulet
