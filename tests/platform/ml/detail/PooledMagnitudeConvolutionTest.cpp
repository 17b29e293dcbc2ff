#include <gtest/gtest.h>
#include <torch/torch.h>

#include <cmath>
#include <vector>

#include "platform/ml/detail/PooledMagnitudeConvolution.hpp"
#include "tests/support/ml/OperatorThreads.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::runnableLanes;
using testing_support::sameBits;

// How a case's filters are made.
enum class Taps {
  random,
  bandPass,  // half symmetric, half antisymmetric, each from its left half: a segmentation model's
  mixed,     // symmetric, antisymmetric, a symmetric one off by one ulp and random ones, in turn
};

struct BankCase {
  const char* name;
  std::int64_t filters;
  std::int64_t taps;
  std::int64_t stride;
  std::int64_t length;
  bool partialLast;
  Taps kind;
  bool bias;
  std::int64_t folded;  // filters expected to take half the products
};

// Filter f's taps mirrored from its left half: w[taps - 1 - k] = sign · w[k].
void mirror(at::Tensor& weight, std::int64_t f, float sign) {
  const std::int64_t taps = weight.size(2);
  float* w = weight.data_ptr<float>() + f * taps;
  for (std::int64_t k = 0; k < taps / 2; ++k) w[taps - 1 - k] = sign * w[k];
  if (taps % 2 != 0 && sign < 0) w[taps / 2] = 0.0f;
}

at::Tensor filtersOf(const BankCase& test) {
  at::Tensor weight = torch::randn({test.filters, 1, test.taps}) / std::sqrt(static_cast<double>(test.taps));
  for (std::int64_t f = 0; f < test.filters; ++f) {
    if (test.kind == Taps::bandPass) mirror(weight, f, f < test.filters / 2 ? 1.0f : -1.0f);
    if (test.kind != Taps::mixed) continue;
    switch (f % 4) {
      case 0:
        mirror(weight, f, 1.0f);
        break;
      case 1:
        mirror(weight, f, -1.0f);
        break;
      case 2: {
        mirror(weight, f, 1.0f);
        float* last = weight.data_ptr<float>() + (f + 1) * test.taps - 1;
        *last = std::nextafter(*last, INFINITY);
        break;
      }
      default:
        break;
    }
  }
  return weight;
}

// The tensor library's pooled magnitudes, and for each the most two float sums of its taps
// may differ by: the rounding of each product and addition (and of each folding addition) at
// the largest sum of magnitudes the pooling saw, for the library's sums and ours.
struct Expected {
  at::Tensor values;
  at::Tensor tolerance;
};

Expected librarysOf(const at::Tensor& x, const at::Tensor& weight, const at::Tensor& bias,
                    const BankCase& test) {
  const auto pooled = [&](const at::Tensor& y) { return at::max_pool1d(y, 3, 3, 0, 1, test.partialLast); };
  const at::Tensor values = pooled(at::abs(at::conv1d(x, weight, bias, test.stride)));
  const at::Tensor magnitudes =
      pooled(at::conv1d(x.abs(), weight.abs(), bias.defined() ? bias.abs() : at::Tensor(), test.stride));
  return {values, magnitudes * (2.0 * static_cast<double>(test.taps + 2) * std::ldexp(1.0, -24))};
}

// Every shape, stride and pooling end (outputs a multiple of three, one or two past, with the
// last group dropped or pooled), filters no multiple of a vector, with and without folding,
// within float rounding of the library's, and the same bits in every width on any thread count.
TEST(PooledMagnitudeConvolutionTest, GivesTheLibrarysPooledMagnitudesWithTheSameBitsEverywhere) {
  const BankCase cases[] = {
      // Outputs (length - taps) / stride + 1: 375, 376 and 377.
      {"a segmentation model's filters", 80, 251, 10, 3991, false, Taps::bandPass, false, 80},
      {"the same, one output past", 80, 251, 10, 4001, false, Taps::bandPass, false, 80},
      {"the same, two past, pooled", 80, 251, 10, 4011, true, Taps::bandPass, false, 80},
      {"random filters", 80, 251, 10, 4001, false, Taps::random, false, 0},
      {"each kind, a bias, stride 1", 37, 9, 1, 300, true, Taps::mixed, true, 19},
      {"even taps, one past, pooled", 21, 6, 3, 301, true, Taps::mixed, true, 11},
      {"a third of a vector", 5, 33, 2, 500, false, Taps::bandPass, true, 5},
      {"one tap", 3, 1, 1, 17, true, Taps::random, true, 3},
      {"three outputs", 17, 31, 4, 39, false, Taps::random, true, 0},
      {"a last group ending past the second vector", 9, 5, 1, 35, true, Taps::random, true, 0},
  };
  torch::manual_seed(23);
  const c10::InferenceMode inference;
  for (const BankCase& test : cases) {
    const at::Tensor weight = filtersOf(test);
    const at::Tensor bias = test.bias ? torch::randn({test.filters}) : at::Tensor();
    const PooledMagnitudeConvolution bank(weight.data_ptr<float>(),
                                          test.bias ? bias.data_ptr<float>() : nullptr, test.filters,
                                          test.taps, test.stride);
    EXPECT_EQ(bank.foldedFilters(), test.folded) << test.name;
    const at::Tensor x = torch::randn({3, 1, test.length});
    const Expected expected = librarysOf(x, weight, bias, test);
    const std::int64_t pooled = pooledByThrees(bank.outputsAlong(test.length), test.partialLast);
    ASSERT_EQ(pooled, expected.values.size(2)) << test.name;
    const auto ours = [&](Lanes lanes, int threads) {
      at::Tensor y = at::full({3, test.filters, pooled}, NAN);
      onOperatorThreads(threads, [&] {
        bank.run(x.data_ptr<float>(), 3, test.length, pooled, y.data_ptr<float>(), lanes);
        return 0;
      });
      return y;
    };
    const at::Tensor plain = ours(Lanes::one, 1);
    EXPECT_TRUE(at::all(at::abs(plain - expected.values) <= expected.tolerance).item<bool>())
        << test.name << ": off by " << at::max(at::abs(plain - expected.values)).item<float>();
    for (const Lanes lanes : runnableLanes()) {
      for (const int threads : {1, 3, 4}) {
        EXPECT_TRUE(sameBits(ours(lanes, threads), plain))
            << test.name << " in " << static_cast<int>(lanes) << " lanes on " << threads << " threads";
      }
    }
  }
}

// A NaN among the samples gives NaN where it reaches, as the library's pooling does, and an
// infinite one infinity (or NaN where a zero tap meets it): the largest magnitude is taken of
// the bits.
TEST(PooledMagnitudeConvolutionTest, PoolsNansAndInfinitiesAsTheLibraryDoes) {
  const c10::InferenceMode inference;
  torch::manual_seed(5);
  const BankCase test{"", 20, 11, 2, 200, true, Taps::mixed, false, 10};
  const at::Tensor weight = filtersOf(test);
  const PooledMagnitudeConvolution bank(weight.data_ptr<float>(), nullptr, test.filters, test.taps,
                                        test.stride);
  at::Tensor x = torch::randn({1, 1, test.length});
  x.data_ptr<float>()[40] = NAN;
  x.data_ptr<float>()[150] = INFINITY;
  const at::Tensor expected = librarysOf(x, weight, at::Tensor(), test).values;
  const std::int64_t pooled = expected.size(2);
  ASSERT_TRUE(at::any(at::isnan(expected)).item<bool>());
  ASSERT_TRUE(at::any(at::isinf(expected)).item<bool>());
  for (const Lanes lanes : runnableLanes()) {
    at::Tensor y = at::zeros({1, test.filters, pooled});
    bank.run(x.data_ptr<float>(), 1, test.length, pooled, y.data_ptr<float>(), lanes);
    EXPECT_TRUE(at::equal(at::isnan(y), at::isnan(expected))) << static_cast<int>(lanes);
    EXPECT_TRUE(at::equal(at::isinf(y), at::isinf(expected))) << static_cast<int>(lanes);
  }
}

}  // namespace
}  // namespace platform::detail
