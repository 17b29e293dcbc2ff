/*
 * Loads the same small models twice, with and without the request for bfloat16 convolutions, and
 * compares their embeddings on the same input. The models are written to a temporary folder with
 * weights from fixed seeds. Whether the results must differ in their bits depends on what the
 * processor offers, as `kernelPaths` reports it; that they stay close is required in each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::TorchScriptModel;
using testing_support::writeTorchScriptModel;
using Type = MultiArrayDataType;

// Draws from the caller's generator and moves it on, so the order of the calls decides the values
// each array gets.
MultiArray randomArray(std::vector<std::int64_t> shape, double scale, std::mt19937& random) {
  MultiArray array(std::move(shape), Type::float32);
  std::normal_distribution<float> normal(0.0F, static_cast<float>(scale));
  for (std::int64_t i = 0; i < array.count(); ++i) array.data<float>()[i] = normal(random);
  return array;
}

// Features (1 × 12 × frames) through two 3x3 convolutions with a residual addition, then
// their mean over time as an embedding; and a model of linear layers only.
TorchScriptModel convolutionModel() {
  std::mt19937 random(3);
  TorchScriptModel model;
  model.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.relu(torch.conv2d(inputs["features"].unsqueeze(1), self.w0, self.b0, [1, 1], [1, 1]))
    x = torch.relu(x + torch.conv2d(x, self.w1, self.b1, [1, 1], [1, 1]))
    return {"embedding": x.reshape(1, -1, x.size(3)).mean(dim=2)}
)";
  // Padding of 1 with stride 1 keeps the 12 × frames plane through both convolutions. With 8
  // channels the reshape gives 1 × 96 × frames, and the mean over the frames leaves an embedding
  // of 1 × 96.
  model.description = {.inputs = {{"features", Type::float32, {1, 12, -1}}},
                       .outputs = {{"embedding", Type::float32, {1, -1}}}};
  // The elements of a braced list are evaluated from left to right, so the weights are drawn in
  // this order on each run.
  model.attributes = {{"w0", randomArray({8, 1, 3, 3}, 0.4, random)},
                      {"b0", randomArray({8}, 0.1, random)},
                      {"w1", randomArray({8, 8, 3, 3}, 0.15, random)},
                      {"b1", randomArray({8}, 0.1, random)}};
  return model;
}

TorchScriptModel linearModel() {
  std::mt19937 random(4);
  TorchScriptModel model;
  model.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"embedding": torch.linear(torch.relu(torch.linear(inputs["features"], self.w0, None)), self.w1, None)}
)";
  // The last dimension is declared open, but `w0` takes exactly 40 values: 1 × 12 × 40 becomes 1 ×
  // 12 × 32 and then 1 × 12 × 16. The case below therefore has to use 40 frames.
  model.description = {.inputs = {{"features", Type::float32, {1, 12, -1}}},
                       .outputs = {{"embedding", Type::float32, {1, 12, 16}}}};
  model.attributes = {{"w0", randomArray({32, 40}, 0.2, random)}, {"w1", randomArray({16, 32}, 0.2, random)}};
  return model;
}

// Both arrays must hold float32. The shapes are compared first, so that `a`'s count is also the
// length of `b`; comparing bytes tells 0.0 from -0.0, which == would not.
bool sameBits(const MultiArray& a, const MultiArray& b) {
  return a.shape() == b.shape() &&
         std::memcmp(a.data<float>(), b.data<float>(), a.count() * sizeof(float)) == 0;
}

// Asked for, the convolutions run in bfloat16 where the processor multiplies it natively:
// close to float32's embedding, not its bits. Elsewhere (the suite runs once more with the
// matrix library held below bfloat16), not asked for, or in a model without convolutions,
// the float32 path gives float32's very bits.
TEST(Bfloat16ConvolutionModelTest, TakenOnlyWhenAskedForOnNativeBfloat16) {
  const bool native = kernelPaths().bfloat16;
  const struct {
    const char* name;
    TorchScriptModel model;
    std::int64_t frames;
    bool lowered;
  } cases[] = {
      {"a convolution trunk", convolutionModel(), 50, native},
      {"linear layers only", linearModel(), 40, false},
  };
  std::mt19937 random(9);
  TemporaryDirectory folder;
  for (const auto& test : cases) {
    const auto path = writeTorchScriptModel(folder / (std::string(test.name) + ".mlmodelc"), test.model);
    const auto plain = Model::load(path, {.threadCount = 2});
    const auto asked = Model::load(path, {.threadCount = 2, .bfloat16Convolutions = true});
    EXPECT_FALSE(plain->configuration().bfloat16Convolutions);
    // One input serves both models, so a difference can only come from how they were loaded.
    const DictionaryFeatureProvider input({{"features", randomArray({1, 12, test.frames}, 1.0, random)}});
    const MultiArray expected = *plain->prediction(input).featureValue("embedding");
    const MultiArray result = *asked->prediction(input).featureValue("embedding");
    // Stops the test here on a mismatch, because the loop below indexes both arrays by the count
    // of one.
    ASSERT_EQ(result.shape(), expected.shape()) << test.name;
    EXPECT_EQ(result.dataType(), Type::float32) << test.name;
    // Where the convolutions are lowered, equal bits would mean that the request had no effect, so
    // a difference is required and not just tolerated.
    EXPECT_EQ(sameBits(result, expected), !test.lowered) << test.name << (native ? " (native)" : "");
    double largest = 0, scale = 0;
    for (std::int64_t i = 0; i < result.count(); ++i) {
      largest = std::max(largest,
                         std::abs(static_cast<double>(result.data<float>()[i] - expected.data<float>()[i])));
      scale = std::max(scale, std::abs(static_cast<double>(expected.data<float>()[i])));
    }
    // The limit is relative to the largest magnitude expected: with a peak of 5, no element may be
    // off by 0.1 or more. As the comparison is strict, an embedding of nothing but zeros fails
    // too.
    EXPECT_LT(largest, 0.02 * scale) << test.name;
  }
}

}  // namespace
}  // namespace platform
