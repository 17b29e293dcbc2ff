/*
 * Runs validateAudio over a table of sample buffers, then probes validateEmbedding, l2Normalize
 * and logSumExp at their edge inputs. The checks share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/diarization/AudioValidation.hpp"
#include "Rivulet/diarization/VDSPOperations.hpp"

namespace rivulet {
namespace {

TEST(AudioValidationTest, AudioIssuesInOrder) {
  struct Case {
    std::vector<float> samples;
    float duration;
    std::vector<std::string> issues;
  };
  // 8000 samples must count as 0.5 s, so the tests hold the rate at 16000 per second. Empty input
  // reports three issues in a fixed order, and the constant -0.2 passes, so loudness must ignore
  // sign.
  const std::vector<Case> cases = {
      {std::vector<float>(8000, 0.5f), 0.5f, {"Audio too short (minimum 1 second)"}},
      {{}, 0, {"Audio too short (minimum 1 second)", "No audio data", "Audio too quiet or silent"}},
      {std::vector<float>(16000, 0.005f), 1, {"Audio too quiet or silent"}},
      {std::vector<float>(32000, -0.2f), 2, {}},
  };
  for (const auto& c : cases) {
    const auto result = AudioValidation::validateAudio(c.samples);
    EXPECT_FLOAT_EQ(result.durationSeconds, c.duration);
    EXPECT_EQ(result.issues, c.issues);
    EXPECT_EQ(result.isValid, c.issues.empty());
  }
}

TEST(AudioValidationTest, EmbeddingsAndVectorHelpers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The lengths are about 0.071 and 0.141, so the smallest accepted magnitude lies between them.
  EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{0.05f, 0.05f}));
  EXPECT_TRUE(AudioValidation::validateEmbedding(std::vector<float>{0.1f, 0.1f}));
  EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{1, nan}));
  EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{1, inf}));
  EXPECT_FALSE(AudioValidation::validateEmbedding({}));

  EXPECT_EQ(VDSPOperations::l2Normalize(std::vector<float>{3, 4}), (std::vector<float>{0.6f, 0.8f}));
  EXPECT_EQ(VDSPOperations::l2Normalize(std::vector<float>{0, 0}), (std::vector<float>{0, 0}));
  EXPECT_TRUE(VDSPOperations::l2Normalize({}).empty());
  EXPECT_TRUE(std::isnan(VDSPOperations::l2Normalize(std::vector<float>{1, nan})[0]));
  EXPECT_NEAR(VDSPOperations::logSumExp(std::vector<float>{0, 0}), std::log(2.0f), 1e-6);
  // exp(1000) overflows a float, so a plain sum of exponentials would give infinity here.
  EXPECT_NEAR(VDSPOperations::logSumExp(std::vector<float>{1000, 1000}), 1000 + std::log(2.0f), 1e-3);
  // An empty sum is 0, whose logarithm is minus infinity.
  EXPECT_EQ(VDSPOperations::logSumExp({}), -inf);
}

}  // namespace
}  // namespace rivulet
