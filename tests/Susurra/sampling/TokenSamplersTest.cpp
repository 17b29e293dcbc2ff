/*
 * Checks the greedy and beam search samplers on small hand-made logits. Temperature zero must pick
 * the first largest logit and report its unscaled log-probability, while warm draws are repeated
 * hundreds of times and judged by the set of tokens they reach. Expected log-probabilities come
 * from a softmax worked out here in double precision. Finishing a token list and the errors of
 * beam search are checked on fixed inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/sampling/BeamSearchTokenSampler.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"

namespace susurra {
namespace {

using platform::Float16;
using platform::MultiArray;
using platform::MultiArrayDataType;

// The last index of the ten-logit vectors below, so end-of-text can be drawn like any other token.
constexpr std::int64_t kEot = 9;

MultiArray logitsOf(const std::vector<float>& values) {
  MultiArray logits({1, 1, static_cast<std::int64_t>(values.size())}, MultiArrayDataType::float16);
  for (std::size_t i = 0; i < values.size(); ++i) logits.setValue(static_cast<std::int64_t>(i), values[i]);
  return logits;
}

// Sums exp(v * scale) directly, without subtracting the maximum first, so it suits small logits
// such as these. The scale is 1 / temperature: a sampler at 0.5 is checked with scale 2.
double logSoftmax(const std::vector<float>& values, std::size_t index, double scale = 1) {
  double sum = 0;
  for (const float v : values) sum += std::exp(v * scale);
  return values[index] * scale - std::log(sum);
}

GreedyTokenSampler sampler(float temperature, std::int64_t topK) {
  DecodingOptions options;
  options.topK = topK;
  return GreedyTokenSampler(Float16::fromFloat(temperature), kEot, options);
}

TEST(GreedyTokenSamplerTest, TemperatureZeroTakesTheLargestLogitWhateverTopK) {
  const std::vector<float> values{0.5f, 2.0f, -1.0f, 2.0f, 1.0f, 0, 0, 0, 0, 1.5f};
  const auto logits = logitsOf(values);
  for (const std::int64_t topK : {1, 3, 50}) {
    auto greedy = sampler(0, topK);
    const auto result = greedy.update({1, 2}, logits, {-0.5f});
    EXPECT_EQ(result.tokens, (std::vector<std::int64_t>{1, 2, 1}));  // the first of equal maxima
    ASSERT_EQ(result.logProbs.size(), 2u);
    EXPECT_EQ(result.logProbs[0], -0.5f);
    // The exponentials sum to about 28.0, so the expected value is 2 - ln 28.0, about -1.33.
    EXPECT_NEAR(result.logProbs[1], logSoftmax(values, 1), 1e-5);
    EXPECT_FALSE(result.completed);
  }
}

// Steps of many logits, their maxima at either end and between: the token is the maximum's
// and the log-probability the sum over every logit in order, to the last bit.
TEST(GreedyTokenSamplerTest, TemperatureZeroLogProbIsEachStepsOwnSumToTheLastBit) {
  struct Step {
    float maximum;
    std::size_t at;
  };
  // One sampler serves all the steps, so a maximum left over from the 9.5 step would spoil the 3.0
  // step after it.
  auto greedy = sampler(0, 1);
  for (const Step step : {Step{3.0f, 700}, Step{9.5f, 5}, Step{3.0f, 2999}, Step{1.5f, 0}}) {
    std::vector<float> values(3000);
    // The filler runs from -8 to 1 in quarters, which half precision holds exactly, and stays
    // below the smallest planted maximum of 1.5, so the maximum is unique.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 37) * 0.25f - 8.0f;
    values[step.at] = step.maximum;
    const auto logits = logitsOf(values);
    const float maximum = Float16::fromFloat(step.maximum).toFloat();
    // Adding in another order can change the last bit, so the loop goes by index. The maximum's
    // own term is exp(0) = 1, which leaves -log(sum) as its log-probability.
    double sum = 0;
    for (std::int64_t i = 0; i < logits.count(); ++i)
      sum += std::exp(static_cast<double>(logits.data<Float16>()[i].toFloat() - maximum));
    const auto [token, logProb] = greedy.sample(logits);
    EXPECT_EQ(token, static_cast<std::int64_t>(step.at)) << step.maximum;
    EXPECT_EQ(logProb, static_cast<float>(-std::log(sum))) << step.maximum;
  }
}

TEST(GreedyTokenSamplerTest, WarmSamplingDrawsOnlyAmongTheTopKAndNeverMaskedTokens) {
  std::vector<float> values(10, 0.0f);
  values[3] = 4.0f;
  values[kEot] = 3.5f;
  values[5] = -std::numeric_limits<float>::infinity();
  const auto logits = logitsOf(values);

  auto one = sampler(0.5f, 1);
  const auto best = one.update({}, logits, {});
  EXPECT_EQ(best.tokens, std::vector<std::int64_t>{3});
  // exp(8) + exp(7) + 7 is about 4085, so the expected value is 8 - ln 4085, about -0.315.
  // Renormalizing over the single top token would give 0.
  EXPECT_NEAR(best.logProbs[0], logSoftmax(values, 3, 2.0), 1e-3);  // under the scaled distribution

  auto two = sampler(1.0f, 2);
  std::set<std::int64_t> drawn;
  bool completedOnEot = true;
  for (int i = 0; i < 400; ++i) {
    const auto result = two.update({}, logits, {});
    drawn.insert(result.tokens.back());
    completedOnEot = completedOnEot && result.completed == (result.tokens.back() == kEot);
  }
  EXPECT_EQ(drawn, (std::set<std::int64_t>{3, kEot}));
  EXPECT_TRUE(completedOnEot);

  // A top 100 of ten logits takes in all of them, so what keeps token 5 out is its minus infinity,
  // whose weight is exp(-inf) = 0.
  auto all = sampler(2.0f, 100);
  for (int i = 0; i < 400; ++i) EXPECT_NE(all.update({}, logits, {}).tokens.back(), 5);
}

// End-of-text is added with log-probability 0 unless the list already ends in it; an empty list
// becomes that token alone.
TEST(GreedyTokenSamplerTest, FinalizeEndsTheListWithEndOfText) {
  struct Case {
    std::vector<std::int64_t> tokens;
    std::vector<float> logProbs;
    std::vector<std::int64_t> expectedTokens;
    std::vector<float> expectedLogProbs;
  };
  const std::vector<Case> cases = {
      {{1, 2, kEot}, {-0.1f, -0.2f, -0.3f}, {1, 2, kEot}, {-0.1f, -0.2f, -0.3f}},
      {{1, 2}, {-0.1f, -0.2f}, {1, 2, kEot}, {-0.1f, -0.2f, 0}},
      {{}, {}, {kEot}, {0}},
  };
  auto greedy = sampler(0, 5);
  for (const auto& c : cases) {
    const auto result = greedy.finalize(c.tokens, c.logProbs);
    EXPECT_EQ(result.tokens, c.expectedTokens);
    EXPECT_EQ(result.logProbs, c.expectedLogProbs);
    EXPECT_TRUE(result.completed);
  }
}

TEST(BeamSearchTokenSamplerTest, RefusalsAreErrorsNotAborts) {
  // Other exception types pass through and fail the test.
  auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const WhisperError& error) {
      return error.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { BeamSearchTokenSampler(0, kEot, 1.0f); }), "Invalid beam size 0 or patience 1.0");
  EXPECT_EQ(message([] { BeamSearchTokenSampler(2, kEot, 0.25f); }), "Invalid beam size 2 or patience 0.25");
  BeamSearchTokenSampler beam(5, kEot, 1.5f);
  // 5 * 1.5 = 7.5 with the fraction dropped. The refused pair 2 and 0.25 comes to 0.5, less than
  // one candidate.
  EXPECT_EQ(beam.maxCandidates, 7);
  beam.finishedSequences = {1.0f};
  beam.reset();
  EXPECT_TRUE(beam.finishedSequences.empty());
  EXPECT_EQ(message([&] { beam.update({}, logitsOf({0}), {}); }),
            "Not implemented: update(tokens:logits:logProbs:)");
  EXPECT_EQ(message([&] { beam.finalize({}, {}); }), "Not implemented: finalize(tokens:logProbs:)");
}

}  // namespace
}  // namespace susurra
