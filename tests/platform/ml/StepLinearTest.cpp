// A step's linear layer against a sum in double: float32 within rounding, int8 within the
// error its weight and input levels allow, on awkward shapes (inputs that fill no vector,
// outputs that fill no group or piece), a zero row and a constant input, the residual added
// in place, and the same bits on one thread and on four.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/ml/StepLinear.hpp"
#include "platform/ml/StepThreads.hpp"

namespace platform {
namespace {

struct Layer {
  std::vector<float> weights, bias, x;
};

Layer randomLayer(std::int64_t outputs, std::int64_t inputs, bool constantInput, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.0F, 1.0F);
  Layer layer{std::vector<float>(static_cast<std::size_t>(outputs * inputs)),
              std::vector<float>(static_cast<std::size_t>(outputs)),
              std::vector<float>(static_cast<std::size_t>(inputs))};
  for (float& w : layer.weights) w = normal(random);
  for (std::int64_t i = 0; i < inputs; ++i)
    layer.weights[static_cast<std::size_t>(i)] = 0;  // output 0: all zero
  for (float& b : layer.bias) b = normal(random);
  for (float& v : layer.x) v = constantInput ? 0.75F : normal(random) * 3.0F;
  return layer;
}

TEST(StepLinearTest, MatchesADoubleSumWithinEachPrecisionsError) {
  const struct {
    std::int64_t outputs, inputs;
    bool constantInput;
  } shapes[] = {{1, 1, false}, {5, 17, false}, {67, 33, false}, {130, 1000, false}, {300, 64, true}};
  for (const StepPrecision precision : {StepPrecision::float32, StepPrecision::int8}) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(::testing::Message() << (precision == StepPrecision::int8 ? "int8 " : "float32 ")
                                        << shape.outputs << "x" << shape.inputs);
      const Layer l = randomLayer(shape.outputs, shape.inputs, shape.constantInput, 3);
      const StepLinear layer(l.weights.data(), l.bias.data(), shape.outputs, shape.inputs, precision);
      std::vector<float> y(static_cast<std::size_t>(shape.outputs));
      layer.apply(l.x.data(), y.data());
      float largestInput = 0;
      for (float v : l.x) largestInput = std::max(largestInput, std::fabs(v));
      for (std::int64_t o = 0; o < shape.outputs; ++o) {
        double sum = l.bias[static_cast<std::size_t>(o)], magnitude = 0;
        float largestWeight = 0;
        for (std::int64_t i = 0; i < shape.inputs; ++i) {
          const double w = l.weights[static_cast<std::size_t>(o * shape.inputs + i)];
          sum += w * l.x[static_cast<std::size_t>(i)];
          magnitude += std::fabs(w * l.x[static_cast<std::size_t>(i)]);
          largestWeight = std::max(largestWeight, static_cast<float>(std::fabs(w)));
        }
        // Half a level of each operand at every input, on top of rounding.
        const double allowed =
            precision == StepPrecision::float32
                ? 1e-5 * (magnitude + 1)
                : static_cast<double>(shape.inputs) * (largestWeight / 254.0 * (largestInput + 0.01) +
                                                       largestInput * 2 / 255.0 * largestWeight) +
                      1e-4;
        EXPECT_NEAR(y[static_cast<std::size_t>(o)], sum, allowed) << "output " << o;
      }
      EXPECT_EQ(y[0], l.bias[0]);  // the zero row gives its bias alone
    }
  }
}

TEST(StepLinearTest, AddsTheResidualInPlaceWithTheSameBitsOnAnyThreadCount) {
  for (const StepPrecision precision : {StepPrecision::float32, StepPrecision::int8}) {
    const Layer l = randomLayer(1000, 257, false, 5);
    const StepLinear layer(l.weights.data(), nullptr, 1000, 257, precision);
    std::vector<float> plain(1000), residual(1000), onOne(1000), onFour(1000);
    for (std::size_t o = 0; o < residual.size(); ++o) residual[o] = static_cast<float>(o) * 0.5F;
    layer.apply(l.x.data(), plain.data());
    onOne = residual;
    {
      const StepThreads threads(1);
      layer.apply(l.x.data(), onOne.data(), onOne.data());
    }
    onFour = residual;
    {
      const StepThreads threads(4);
      layer.apply(l.x.data(), onFour.data(), onFour.data());
    }
    for (std::size_t o = 0; o < plain.size(); ++o) {
      EXPECT_EQ(onOne[o], plain[o] + residual[o]) << o;
      EXPECT_EQ(onFour[o], onOne[o]) << o;
    }
  }
}

TEST(StepLinearTest, PiecesInAnyOrderGiveApplysBits) {
  for (const StepPrecision precision : {StepPrecision::float32, StepPrecision::int8}) {
    SCOPED_TRACE(precision == StepPrecision::float32 ? "float32" : "int8");
    const Layer l = randomLayer(1000, 257, false, 9);
    const StepLinear layer(l.weights.data(), l.bias.data(), 1000, 257, precision);
    std::vector<float> applied(1000), pieced(1000);
    for (std::size_t o = 0; o < applied.size(); ++o) applied[o] = pieced[o] = static_cast<float>(o) * 0.25F;
    layer.apply(l.x.data(), applied.data(), applied.data());
    StepLinear::Input input;
    layer.prepare(l.x.data(), input);
    // Last piece first: each writes only its own outputs, the residual read in place.
    for (std::int64_t piece = layer.pieces() - 1; piece >= 0; --piece)
      layer.applyPiece(input, l.x.data(), piece, pieced.data(), pieced.data());
    for (std::size_t o = 0; o < applied.size(); ++o) EXPECT_EQ(pieced[o], applied[o]) << o;
  }
}

// Such an input has no int8 levels: the layer refuses it before writing anything.
TEST(StepLinearTest, AnInt8LayerRefusesAnInputThatIsNotFiniteAndLeavesItsOutput) {
  Layer l = randomLayer(70, 40, false, 11);
  const StepLinear layer(l.weights.data(), l.bias.data(), 70, 40, StepPrecision::int8);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    l.x[17] = bad;
    std::vector<float> y(70, 2.5F);
    EXPECT_THROW(layer.apply(l.x.data(), y.data()), std::invalid_argument) << bad;
    EXPECT_EQ(y, std::vector<float>(70, 2.5F)) << bad;
  }
}

}  // namespace
}  // namespace platform
