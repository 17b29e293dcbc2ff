// Text, token timings and confidence of decoded tokens: pure functions of their inputs and
// the vocabulary.
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

std::unique_ptr<AsrTranscriptAssembler> assemblerWithVocabulary() {
  return std::make_unique<AsrTranscriptAssembler>(std::make_shared<const Vocabulary>(
      Vocabulary{{1, "\u2581Hel"}, {2, "lo"}, {3, "\u2581world"}, {4, ""}, {7883, "."}}));
}

TEST(AsrTranscriptAssemblerTest, TextJoinsPiecesAndSkipsUnknownIds) {
  const auto owner = assemblerWithVocabulary();
  const AsrTranscriptAssembler& assembler = *owner;
  EXPECT_EQ(assembler.convertTokensToText({1, 2, 3}), "Hello world");
  // Id 99 is dropped without leaving a gap, so the pieces around it still join into one word.
  EXPECT_EQ(assembler.convertTokensToText({1, 99, 4, 2}), "Hello");
  EXPECT_EQ(assembler.convertTokensToText({98, 99}), "");
  EXPECT_EQ(assembler.convertTokensToText({}), "");
  // A timing token keeps its leading space, whereas convertTokensToText returns text without one.
  // The space is how a reader of the timings can tell where words begin.
  EXPECT_EQ(AsrTranscriptAssembler::normalizedTimingToken("\u2581a\u2581b"), " a b");
}

TEST(AsrTranscriptAssemblerTest, ConfidenceIsTheBoundedMeanOrAFixedFallback) {
  const auto owner = assemblerWithVocabulary();
  const AsrTranscriptAssembler& assembler = *owner;
  struct Case {
    std::int64_t tokens;
    bool isEmpty;
    std::vector<float> confidences;
    float expected;
  };
  // The mean is taken only when there is one confidence per token: (0.6 + 0.8) / 2 = 0.7. It is
  // then held between 0.1 and 1.0, so 0.01 becomes 0.1 and 1.7 becomes 1.0. Empty text gives 0.1
  // whatever the confidences say, and a count that does not match the tokens gives 0.5.
  const Case cases[] = {
      {2, false, {0.6f, 0.8f}, 0.7f}, {1, false, {0.01f}, 0.1f}, {1, false, {1.7f}, 1.0f},
      {2, true, {0.9f, 0.9f}, 0.1f},  {2, false, {}, 0.5f},      {3, false, {0.9f, 0.9f}, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(assembler.calculateConfidence(c.tokens, c.isEmpty, c.confidences), c.expected)
        << c.tokens;
  }
}

TEST(AsrTranscriptAssemblerTest, TokenTimingsFollowFramesDurationsAndTheEmissionDelay) {
  const auto owner = assemblerWithVocabulary();
  const AsrTranscriptAssembler& assembler = *owner;
  // A frame lasts 0.08 s and the delay defaults to one frame, so frame 5 starts at 4 * 0.08 = 0.32
  // while frame 0 stays at 0. A duration of 2 ends that token at 0.32 + 0.16 = 0.48. With duration
  // 0, or none given, a token ends where the next one starts, and the last ends one frame after
  // its start. A delay that is no number counts as unset.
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
    environment.set("TDT_EMISSION_DELAY_FRAMES", c.delay);
    std::vector<std::int64_t> durations = c.durations;
    // The table lists durations by frame, while the tokens are passed with frame 5 first, so the
    // first two are swapped to stay with their tokens.
    if (!durations.empty()) durations = {durations[1], durations[0], durations[2]};
    const auto timings = assembler.createTokenTimings({2, 1, 99}, {5, 0, 6}, {0.5f, 0.4f, 0.3f}, durations);
    ASSERT_EQ(timings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(timings[i].startTime, c.starts[i], 1e-9) << c.delay.value_or("unset") << " token " << i;
      EXPECT_NEAR(timings[i].endTime, c.ends[i], 1e-9) << c.delay.value_or("unset") << " token " << i;
    }
    EXPECT_EQ(timings[0].token, " Hel");
    // An unknown id keeps its place under a made-up name, unlike in the text, where it is dropped.
    EXPECT_EQ(timings[2].token, "token_99");
    // The confidence 0.5 was passed first, with frame 5; sorting moves it to index 1 together with
    // its token.
    EXPECT_FLOAT_EQ(timings[1].confidence, 0.5f);
  }
  // Two tokens with one frame cannot be paired up, so no timings come back at all.
  EXPECT_TRUE(assembler.createTokenTimings({1, 2}, {0}, {0.5f, 0.5f}, {}).empty());
}

}  // namespace
}  // namespace rivulet
