#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values where an exponential goes wrong first: signed zeros, denormals, the edges of
// overflow and underflow (e^x leaves the normal range near ±87.3, reaches infinity above
// 88.72 and zero below -103.97), huge values, infinities and NaN; then a random sweep over
// the whole useful range and a geometric one over all magnitudes.
std::vector<float> inputs() {
  std::vector<float> values{0.0f,
                            -0.0f,
                            1e-30f,
                            -1e-30f,
                            1e-40f,
                            -1e-40f,
                            1.4e-45f,
                            -1.4e-45f,
                            0.5f,
                            -0.5f,
                            1.0f,
                            -1.0f,
                            0.34657359f,
                            -0.34657359f,
                            10.0f,
                            -10.0f,
                            80.0f,
                            -80.0f,
                            87.3f,
                            -87.3f,
                            87.34f,
                            -87.34f,
                            88.72f,
                            -88.72f,
                            88.7228f,
                            88.72284f,
                            88.73f,
                            -88.73f,
                            89.0f,
                            -89.0f,
                            100.0f,
                            -100.0f,
                            103.9f,
                            -103.9f,
                            103.98f,
                            -103.98f,
                            104.0f,
                            -104.0f,
                            150.0f,
                            -150.0f,
                            1e30f,
                            -1e30f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            kInf,
                            -kInf,
                            kNaN};
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-110.0f, 110.0f);
  for (int i = 0; i < 2000000; ++i) values.push_back(uniform(random));
  for (float v = 1e-38f; v < 1e38f; v *= 1.01f) {
    values.push_back(v);
    values.push_back(-v);
  }
  return values;
}

// How many units in the last place of the float nearest `exact` separate `value` from it.
// Where the exact result is below the smallest normal float, the units are the denormals'.
double ulpsFrom(float value, double exact) {
  if (std::isnan(exact)) return std::isnan(value) ? 0.0 : kInf;
  const auto nearest = static_cast<float>(exact);
  if (std::isinf(nearest)) return value == nearest ? 0.0 : kInf;
  if (std::isnan(value) || std::isinf(value)) return kInf;
  const int exponent = nearest == 0.0f ? -126 : std::max(std::ilogb(nearest), -126);
  return std::abs(static_cast<double>(value) - exact) / std::ldexp(1.0, exponent - 23);
}

bool sameBitsOrBothNaN(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

struct FunctionCase {
  const char* name;
  std::function<void(const float*, float*, std::int64_t, Lanes)> kernel;
  std::function<double(double)> exact;
  double bound;  // in ulps
  // Exact results of smaller magnitude are compared absolutely: there e^-x overflows and
  // the kernel gives zero, as the tensor library's does.
  double tiny;
};

// Each function is within its bound of the exact one in double precision over the whole
// float range, and every vector width gives the plain loop's very bits. The tensor
// library's kernels measured 0.97 ulp (exp), 2.36 (sigmoid) and 2.21 (silu) on these inputs.
TEST(ExponentialKernelsTest, EachFunctionIsWithinItsBoundAndThePlainLoopGivesTheSameBits) {
  const FunctionCase cases[] = {
      {"exp", [](auto... a) { exponential(a...); }, [](double x) { return std::exp(x); }, 1.01, 0.0},
      {"sigmoid", [](auto... a) { sigmoid(a...); }, [](double x) { return 1.0 / (1.0 + std::exp(-x)); }, 2.36,
       1.2e-38},
      {"silu", [](auto... a) { silu(a...); }, [](double x) { return x / (1.0 + std::exp(-x)); }, 2.22, 3e-37},
  };
  const std::vector<float> x = inputs();
  const auto count = static_cast<std::int64_t>(x.size());
  for (const FunctionCase& test : cases) {
    std::vector<float> plain(x.size());
    test.kernel(x.data(), plain.data(), count, Lanes::one);
    double worst = 0.0;
    float worstAt = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double exact = test.exact(x[i]);
      if (std::abs(exact) < test.tiny) {
        EXPECT_LE(std::abs(plain[i] - exact), test.tiny) << test.name << " of " << x[i];
        continue;
      }
      const double ulps = ulpsFrom(plain[i], exact);
      if (ulps > worst) {
        worst = ulps;
        worstAt = x[i];
      }
    }
    EXPECT_LE(worst, test.bound) << test.name << " at " << worstAt;
    // Counts that end in a partial vector, and a run that starts off the vector alignment.
    for (const Lanes lanes : testing_support::runnableLanes()) {
      std::vector<float> vector(x.size());
      test.kernel(x.data(), vector.data(), count - 5, lanes);
      test.kernel(x.data() + count - 5, vector.data() + count - 5, 5, lanes);
      for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(sameBitsOrBothNaN(vector[i], plain[i]))
            << test.name << " of " << x[i] << " in " << static_cast<int>(lanes) << " lanes";
      }
    }
  }
}

// The gate takes the first half's value times the sigmoid of the second's, in both paths.
TEST(ExponentialKernelsTest, TheGateIsTheSigmoidTimesTheValue) {
  const std::vector<float> gates = inputs();
  std::vector<float> values(gates.size());
  std::mt19937 random(9);
  std::normal_distribution<float> normal(0.0f, 3.0f);
  for (float& v : values) v = normal(random);
  values[0] = kInf;
  values[1] = kNaN;
  const auto count = static_cast<std::int64_t>(gates.size());
  for (const Lanes lanes : testing_support::runnableLanes()) {
    std::vector<float> gated(gates.size());
    std::vector<float> sigmoids(gates.size());
    gatedBySigmoid(values.data(), gates.data(), gated.data(), count - 3, lanes);
    sigmoid(gates.data(), sigmoids.data(), count - 3, lanes);
    for (std::int64_t i = 0; i < count - 3; ++i) {
      ASSERT_TRUE(sameBitsOrBothNaN(gated[i], values[i] * sigmoids[i]))
          << gates[i] << " gating " << values[i];
    }
    EXPECT_EQ(gated[count - 3], 0.0f) << "past the count";
  }
}

}  // namespace
}  // namespace platform::detail
