#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/ml/detail/HalfConversions.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

// Float values at the edges of float16: rounding ties either way, the largest finite half
// and past it, subnormals and below them, signed zeros and infinities; then random ones.
at::Tensor edgeValues() {
  const float infinity = std::numeric_limits<float>::infinity();
  std::vector<float> values{
      0.0f,     -0.0f,     1.0f,  -2.5f,      1.0f + 1.0f / 2048, 1.0f + 3.0f / 2048, 65504.0f, 65519.0f,
      65520.0f, 1e6f,      -1e6f, 6.1e-5f,    5.96e-8f,           2.98e-8f,           1e-9f,    3.0e-6f,
      infinity, -infinity, 0.1f,  -0.3333333f};
  at::Tensor random = torch::randn({61}) * 300;
  values.insert(values.end(), random.data_ptr<float>(), random.data_ptr<float>() + random.numel());
  return torch::tensor(values);
}

// Both directions give the tensor library's bits, in every length around the vector widths
// (the tails go one value at a time) and for views that are not dense.
TEST(HalfConversionsTest, ConversionsGiveTheTensorLibrarysBits) {
  torch::manual_seed(2);
  const at::Tensor values = edgeValues();
  for (const std::int64_t count : {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{8},
                                   std::int64_t{17}, values.numel()}) {
    const at::Tensor floats = values.slice(0, 0, count);
    const at::Tensor halves = convertFloatType(floats, static_cast<std::int64_t>(at::kHalf));
    EXPECT_TRUE(testing_support::sameBits(halves, floats.to(at::kHalf))) << count << " values";
    EXPECT_TRUE(testing_support::sameBits(convertFloatType(halves, static_cast<std::int64_t>(at::kFloat)),
                                          halves.to(at::kFloat)))
        << count << " values";
  }
  const at::Tensor strided = values.reshape({9, 9}).t();
  EXPECT_TRUE(testing_support::sameBits(convertFloatType(strided, static_cast<std::int64_t>(at::kHalf)),
                                        strided.to(at::kHalf)));
  const at::Tensor nan = convertFloatType(torch::full({20}, std::numeric_limits<float>::quiet_NaN()),
                                          static_cast<std::int64_t>(at::kHalf));
  EXPECT_TRUE(nan.to(at::kFloat).isnan().all().item<bool>());
}

// A tensor of the type asked for comes back itself, as the library's conversion without a
// copy gives it; other types take the library's conversion.
TEST(HalfConversionsTest, OtherTypesTakeTheLibrarysConversion) {
  const at::Tensor floats = torch::randn({5});
  EXPECT_TRUE(convertFloatType(floats, static_cast<std::int64_t>(at::kFloat)).is_same(floats));
  const at::Tensor doubles = torch::randn({5}, at::kDouble);
  EXPECT_TRUE(testing_support::sameBits(convertFloatType(doubles, static_cast<std::int64_t>(at::kHalf)),
                                        doubles.to(at::kHalf)));
  const at::Tensor integers = torch::arange(5, at::kInt);
  EXPECT_TRUE(testing_support::sameBits(convertFloatType(integers, static_cast<std::int64_t>(at::kFloat)),
                                        integers.to(at::kFloat)));
}

// Only conversions to float16 or float that copy nothing of their own are routed.
TEST(HalfConversionsTest, RoutesConversionsToFloat16AndFloat) {
  struct RouteCase {
    const char* body;
    int routes;
  };
  const RouteCase cases[] = {
      {"    return x.half()\n", 1},
      {"    return x.float() + x.half().float()\n", 3},
      {"    return x.to(5)\n", 1},
      {"    return x.long().float()\n", 1},
      {"    return x.to(5, copy=True)\n", 0},
      {"    return x.double()\n", 0},
  };
  for (const RouteCase& test : cases) {
    torch::jit::Module module("Convert");
    module.define(std::string("def forward(self, x: Tensor) -> Tensor:\n") + test.body);
    module.eval();
    torch::jit::Module frozen = torch::jit::freeze_module(module);
    torch::jit::Graph& graph = *frozen.get_method("forward").graph();
    EXPECT_EQ(useHalfConversions(graph), test.routes) << test.body;
    EXPECT_EQ(testing_support::nodesOfKind(graph, "quedra::convert_float_type"), test.routes) << test.body;
    const at::Tensor x = torch::randn({3, 5});
    at::Tensor expected;
    {
      torch::jit::Module plain("Convert");
      plain.define(std::string("def forward(self, x: Tensor) -> Tensor:\n") + test.body);
      expected = plain.forward({x}).toTensor();
    }
    EXPECT_TRUE(testing_support::sameBits(frozen.forward({x}).toTensor(), expected)) << test.body;
  }
}

}  // namespace
}  // namespace platform::detail
