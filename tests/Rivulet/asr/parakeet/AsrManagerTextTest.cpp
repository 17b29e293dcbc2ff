// Text, token timings, confidence, frame alignment and duplicate-run removal of the
// recognizer: pure functions of their inputs and the installed vocabulary.
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

// Installs a vocabulary and no model at all, which is enough for the text functions. U+2581 marks
// the start of a word. Id 4 maps to an empty piece and 98 and 99 are left undefined, so both kinds
// of textless id can be tried.
std::unique_ptr<AsrManager> managerWithVocabulary() {
  AsrModels vocabularyOnly;
  vocabularyOnly.vocabulary = {{1, "\u2581Hel"}, {2, "lo"}, {3, "\u2581world"}, {4, ""}, {7883, "."}};
  auto manager = std::make_unique<AsrManager>();
  manager->loadModels(vocabularyOnly);
  return manager;
}

TEST(AsrManagerTextTest, TextJoinsPiecesAndSkipsUnknownIds) {
  const auto owner = managerWithVocabulary();
  const AsrManager& manager = *owner;
  // The pieces are concatenated, each U+2581 becomes a space and the leading space is dropped: "
  // Hel" + "lo" + " world" gives "Hello world".
  EXPECT_EQ(manager.convertTokensToText({1, 2, 3}), "Hello world");
  EXPECT_EQ(manager.convertTokensToText({1, 99, 4, 2}), "Hello");
  EXPECT_EQ(manager.convertTokensToText({98, 99}), "");
  EXPECT_EQ(manager.convertTokensToText({}), "");
  // Unlike the joined text, a timing token keeps its leading space, so word starts can still be
  // told from the timings.
  EXPECT_EQ(AsrManager::normalizedTimingToken("\u2581a\u2581b"), " a b");
}

TEST(AsrManagerTextTest, ConfidenceIsTheBoundedMeanOrAFixedFallback) {
  const auto owner = managerWithVocabulary();
  const AsrManager& manager = *owner;
  struct Case {
    std::int64_t tokens;
    bool isEmpty;
    std::vector<float> confidences;
    float expected;
  };
  // The mean is held between 0.1 and 1.0: 0.01 is raised to 0.1 and 1.7 lowered to 1.0. Empty text
  // gives 0.1 however confident its tokens are. When the number of confidences differs from the
  // token count, as with 3 tokens and 2 values, the result is 0.5.
  const Case cases[] = {
      {2, false, {0.6f, 0.8f}, 0.7f}, {1, false, {0.01f}, 0.1f}, {1, false, {1.7f}, 1.0f},
      {2, true, {0.9f, 0.9f}, 0.1f},  {2, false, {}, 0.5f},      {3, false, {0.9f, 0.9f}, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(manager.calculateConfidence(c.tokens, c.isEmpty, c.confidences), c.expected) << c.tokens;
  }
}

// A frame lasts 0.08 s and the default delay is one frame, so frame 5 starts at (5 - 1) * 0.08 =
// 0.32 and frame 0 is held at 0. A duration of 2 ends that token at 0.32 + 0.16 = 0.48. A zero or
// absent duration ends a token at the next one's start, or one frame after its own start if it is
// last.
TEST(AsrManagerTextTest, TokenTimingsFollowFramesDurationsAndTheEmissionDelay) {
  const auto owner = managerWithVocabulary();
  const AsrManager& manager = *owner;
  struct Case {
    std::optional<std::string> delay;
    std::vector<std::int64_t> durations;
    std::vector<double> starts;
    std::vector<double> ends;
  };
  // Tokens at frames 0, 5 and 6 (given out of order: timings are sorted by frame).
  const Case cases[] = {
      {std::nullopt, {0, 2, 0}, {0.0, 0.32, 0.40}, {0.32, 0.48, 0.48}},
      {"0", {0, 2, 0}, {0.0, 0.40, 0.48}, {0.40, 0.56, 0.56}},
      {"x", {0, 2, 0}, {0.0, 0.32, 0.40}, {0.32, 0.48, 0.48}},
      {std::nullopt, {}, {0.0, 0.32, 0.40}, {0.32, 0.40, 0.48}},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnvironment environment;
    // The manager is older than this setting, so the delay has to be read on each
    // createTokenTimings call. The value "x" is not a number and gives the default delay.
    environment.set("TDT_EMISSION_DELAY_FRAMES", c.delay);
    std::vector<std::int64_t> durations = c.durations;
    // The table lists durations in frame order, while the call below passes frame 5 before frame
    // 0, so the first two are swapped to stay with their tokens.
    if (!durations.empty()) durations = {durations[1], durations[0], durations[2]};
    const auto timings = manager.createTokenTimings({2, 1, 99}, {5, 0, 6}, {0.5f, 0.4f, 0.3f}, durations);
    ASSERT_EQ(timings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(timings[i].startTime, c.starts[i], 1e-9) << c.delay.value_or("unset") << " token " << i;
      EXPECT_NEAR(timings[i].endTime, c.ends[i], 1e-9) << c.delay.value_or("unset") << " token " << i;
    }
    EXPECT_EQ(timings[0].token, " Hel");
    // An id without a vocabulary entry still gets a timing, under a placeholder name, whereas the
    // joined text skips it.
    EXPECT_EQ(timings[2].token, "token_99");
    // Token 2 was passed first with 0.5 and is second after sorting, so confidences must move
    // together with their tokens.
    EXPECT_FLOAT_EQ(timings[1].confidence, 0.5f);
  }
  // Two tokens with one frame cannot be paired, and the result is empty rather than partial.
  EXPECT_TRUE(manager.createTokenTimings({1, 2}, {0}, {0.5f, 0.5f}, {}).empty());
}

TEST(AsrManagerTextTest, FrameAlignmentPadsToWholeFramesWithinOneWindow) {
  struct Case {
    std::size_t samples;
    bool allow;
    std::int64_t aligned;
  };
  // A frame is 1280 samples. 1281 samples need two frames, hence 2560, and 239000 need 187, hence
  // 239360. One sample more than 187 frames would need 240640, which is over the window, so that
  // input keeps its length.
  const Case cases[] = {{1281, true, 2560},
                        {2560, true, 2560},
                        {1281, false, 1281},
                        {239361, true, 239361},
                        {239000, true, 239360}};
  for (const Case& c : cases) {
    const auto [samples, length] =
        AsrManager::frameAlignedAudio(std::vector<float>(c.samples, 1.0f), c.allow);
    EXPECT_EQ(length, c.aligned) << c.samples;
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), c.aligned);
  }
}

TEST(AsrManagerTextTest, DuplicateRunsAcrossWindowsAreRemoved) {
  const auto owner = managerWithVocabulary();
  const AsrManager& manager = *owner;
  using Ids = std::vector<std::int64_t>;
  struct Case {
    Ids previous, current;
    std::optional<Ids> previousTimes, currentTimes;
    std::int64_t tolerance;
    Ids rest;
    std::int64_t removed;
  };
  // A repeated run is also found away from the edges: in the fifth case 2, 3 matches inside both
  // lists, and everything up to its end goes, 8 included, so 3 are removed. With times given,
  // equal ids must also agree in time: frames 2, 3 against 8, 9 keep all tokens. A single repeated
  // 7883 is dropped, but a single repeated 7 stays.
  const Case cases[] = {
      {{5, 7, 9}, {7, 9, 11}, std::nullopt, std::nullopt, 0, {11}, 2},
      {{5, 7883}, {7883, 4, 6}, std::nullopt, std::nullopt, 0, {4, 6}, 1},
      {{5, 7, 9}, {7, 9, 11}, Ids{1, 2, 3}, Ids{8, 9, 10}, 0, {7, 9, 11}, 0},
      {{5, 7, 9}, {7, 9, 11}, Ids{1, 2, 3}, Ids{2, 3, 10}, 0, {11}, 2},
      {{1, 2, 3, 4}, {8, 2, 3, 5}, std::nullopt, std::nullopt, 0, {5}, 3},
      {{7}, {7, 8}, std::nullopt, std::nullopt, 0, {7, 8}, 0},
  };
  for (const Case& c : cases) {
    const auto [rest, removed] = manager.removeDuplicateTokenSequence(
        c.previous, c.current, 4, c.previousTimes, c.currentTimes, c.tolerance);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(removed, c.removed);
  }
}

}  // namespace
}  // namespace rivulet
