/*
 * Checks the array arithmetic that joins the StyleTTS2 models, using inputs small enough to work
 * out by hand. The cases follow the data: duration logits become frame counts, frame counts become
 * an alignment matrix, and that matrix spreads token features over frames; layout changes and
 * style blending come after. Matrices are flat and row-major, and sizes that disagree with the
 * data must raise StyleTTS2Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2GlueOps.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Logits [1, T, 1] whose logistic equals `target` for each token: x = ln(p / (1 - p)).
MultiArray logitsSumming(const std::vector<double>& sums, int bins) {
  MultiArray logits({1, static_cast<std::int64_t>(sums.size()), bins}, MultiArrayDataType::float32);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    // The sum is shared equally among the bins, so it must lie strictly between 0 and bins for the
    // logarithm to stay finite. A sum of 1.6 over 5 bins gives p = 0.32 and a logit of about
    // -0.754.
    const double p = sums[i] / bins;
    for (int k = 0; k < bins; ++k)
      logits.setValue({0, static_cast<std::int64_t>(i), k}, std::log(p / (1.0 - p)));
  }
  return logits;
}

// Exact halves (bins of logistic 0.5 each) go to the even neighbour, as the publisher's
// network rounds them.
TEST(StyleTTS2GlueOpsTest, DurationsRoundTheLogisticSumHalfToEvenAndLastAtLeastOneFrame) {
  struct Row {
    double sum;
    int bins;
    int frames;
  };
  // In the second line p is exactly 0.5, so each logit is 0 and the sum is an exact half: 2.5 goes
  // to 2 and 3.5 to 4. Sums of 0.4 and 0.5 round to 0 and are raised to 1.
  const Row rows[] = {{0.4, 5, 1}, {0.6, 5, 1}, {1.49, 5, 1}, {1.6, 5, 2}, {3.9, 5, 4},
                      {0.5, 1, 1}, {1.5, 3, 2}, {2.5, 5, 2},  {3.5, 7, 4}, {4.5, 9, 4}};
  for (const auto& row : rows)
    EXPECT_EQ(StyleTTS2GlueOps::roundDurations(logitsSumming({row.sum}, row.bins)),
              std::vector<int>{row.frames})
        << row.sum;
}

TEST(StyleTTS2GlueOpsTest, DurationsReadThroughStridesAndRefuseOtherRanks) {
  // A transposed view: logical [1, 2, 3] over storage laid out as [1, 3, 2].
  std::vector<float> storage = {10, -10, 10, -10, 10, -10};  // (t=0) all 10, (t=1) all -10
  // Element [0, t, c] is found at t + 2c. Token 0 then reads three tens and sums to nearly 3;
  // token 1 sums to nearly 0 and is raised to 1. Reading the storage straight through would give 2
  // and 1.
  MultiArray view(storage.data(), {1, 2, 3}, MultiArrayDataType::float32, {6, 1, 2});
  EXPECT_EQ(StyleTTS2GlueOps::roundDurations(view), (std::vector<int>{3, 1}));

  // Caught by hand because both the kind and the exact message are compared.
  try {
    StyleTTS2GlueOps::roundDurations(MultiArray({2, 3}, MultiArrayDataType::float32));
    FAIL() << "a two-dimensional array was accepted";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::invalidTensorShape);
    EXPECT_STREQ(error.what(),
                 "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [2, 3]");
  }
}

TEST(StyleTTS2GlueOpsTest, AlignmentGivesEachTokenItsRunOfFrames) {
  struct Row {
    std::vector<int> durations;
    std::vector<float> matrix;
    int frames;
  };
  // One row per token, one column per frame. Durations 2, 0, 1 leave the middle token an all-zero
  // row, so zero is accepted here although roundDurations never returns it; a negative duration
  // throws.
  const Row rows[] = {
      {{1, 2}, {1, 0, 0, 0, 1, 1}, 3},
      {{1, 2, 3}, {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 6},
      {{2, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 1}, 3},
      {{}, {}, 0},
  };
  for (const auto& row : rows) {
    const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix(row.durations);
    EXPECT_EQ(alignment.totalFrames, row.frames);
    EXPECT_EQ(alignment.matrix, row.matrix);
  }
  EXPECT_THROW(StyleTTS2GlueOps::buildAlignmentMatrix({1, -1}), StyleTTS2Error);
}

TEST(StyleTTS2GlueOpsTest, AlignedProductRepeatsEachTokensFeatureColumnOverItsFrames) {
  // Two channels, three tokens lasting 1, 2 and 1 frames.
  const std::vector<float> features = {1, 2, 3, 10, 20, 30};
  // The product is channels x tokens times tokens x frames. In the general case below, 1 x 0.5 + 2
  // x 2 = 4.5 and 1 x 1 + 2 x 0 = 1.
  const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix({1, 2, 1});
  EXPECT_EQ(StyleTTS2GlueOps::matmulAligned(features, 2, 3, alignment.matrix, 4),
            (std::vector<float>{1, 2, 2, 3, 10, 20, 20, 30}));
  // A general matrix too, not only one-hot columns.
  EXPECT_EQ(StyleTTS2GlueOps::matmulAligned({1, 2}, 1, 2, {0.5f, 1, 2, 0}, 2), (std::vector<float>{4.5f, 1}));
  // Five frames would need 3 x 5 = 15 matrix values, but there are 12.
  EXPECT_THROW(StyleTTS2GlueOps::matmulAligned(features, 2, 3, alignment.matrix, 5), StyleTTS2Error);
}

TEST(StyleTTS2GlueOpsTest, TransposeAndShiftMoveValuesWhereTheDecoderExpectsThem) {
  EXPECT_EQ(StyleTTS2GlueOps::transposeLast2D({1, 2, 3, 4, 5, 6}, 2, 3),
            (std::vector<float>{1, 4, 2, 5, 3, 6}));
  // Each channel moves one frame later, repeating its first value and dropping its last. The
  // two-channel case shows that the second row starts from its own 4, not from the 3 before it.
  EXPECT_EQ(StyleTTS2GlueOps::hifiganShift({1, 2, 3}, 1, 3), (std::vector<float>{1, 1, 2}));
  EXPECT_EQ(StyleTTS2GlueOps::hifiganShift({1, 2, 3, 4, 5, 6}, 2, 3), (std::vector<float>{1, 1, 2, 4, 4, 5}));
  // No channels at all is a valid empty input, but channels with zero frames have no first value
  // to repeat and throw.
  EXPECT_TRUE(StyleTTS2GlueOps::hifiganShift({}, 0, 0).empty());
  EXPECT_THROW(StyleTTS2GlueOps::hifiganShift({}, 2, 0), StyleTTS2Error);
  EXPECT_THROW(StyleTTS2GlueOps::transposeLast2D({1, 2, 3}, 2, 2), StyleTTS2Error);
}

TEST(StyleTTS2GlueOpsTest, BlendTakesEachHalfByItsOwnWeight) {
  std::vector<float> predicted(256), reference(256);
  for (int i = 0; i < 256; ++i) {
    predicted[i] = static_cast<float>(i);
    // Opposite signs make swapped inputs or weights visible.
    reference[i] = -static_cast<float>(i);
  }
  const auto kept = StyleTTS2GlueOps::blendStyle(predicted, reference, 1.0f, 0.0f);
  EXPECT_EQ(kept.ref128, std::vector<float>(predicted.begin(), predicted.begin() + 128));
  EXPECT_EQ(kept.s128, std::vector<float>(reference.begin() + 128, reference.end()));
  // Each weight applies to the predicted style and its complement to the reference: 0.25 x 8 -
  // 0.75 x 8 = -4 in the first half. Entry 2 of the second half is input 130, giving 0.75 x 130 -
  // 0.25 x 130 = 65.
  const auto mixed = StyleTTS2GlueOps::blendStyle(predicted, reference, 0.25f, 0.75f);
  EXPECT_FLOAT_EQ(mixed.ref128[8], 0.25f * 8 - 0.75f * 8);
  EXPECT_FLOAT_EQ(mixed.s128[2], 0.75f * 130 - 0.25f * 130);
  EXPECT_THROW(StyleTTS2GlueOps::blendStyle(std::vector<float>(255), reference, 0.3f, 0.7f), StyleTTS2Error);
}

}  // namespace
}  // namespace rivulet
