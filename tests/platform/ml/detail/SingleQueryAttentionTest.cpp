/*
 * Checks attention for a single query per head in its two steps, the softmax weights over the keys
 * and then the weighted sum of the values, and the rule that picks a thread count. A plain run on
 * one thread is first compared with the tensor library within a tolerance. That run then becomes
 * the reference whose exact bits the plain and wide loops must repeat on several thread counts.
 */
#include <gtest/gtest.h>
#include <torch/torch.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ml/detail/SingleQueryAttention.hpp"

namespace platform::detail {
namespace {

struct AttentionCase {
  const char* name;
  std::int64_t heads;
  std::int64_t width;
  std::int64_t length;
  bool masked;       // the columns after the middle masked with -inf, as a cache's unfilled ones
  float queryScale;  // large scores reach far into the exponential's range
};

// Lengths and widths such as 37, 20, 19 and 7 leave remainders after whole vectors. With one
// column the softmax has to give 1 whatever the score.
const AttentionCase kCases[] = {
    {"a window's cross-attention", 8, 64, 1500, false, 1.0f},
    {"a cache masked after the middle", 8, 64, 224, true, 1.0f},
    {"odd sizes (vector tails)", 3, 20, 37, true, 1.0f},
    {"one column", 2, 16, 1, false, 1.0f},
    {"widths below a vector", 5, 7, 19, false, 1.0f},
    {"large scores", 4, 32, 300, false, 20.0f},
};

struct Operands {
  at::Tensor query;   // [heads, 1, width]
  at::Tensor keys;    // [heads, width, length]
  at::Tensor values;  // [heads, length, width]
  // Added to the scores of each head alike; when undefined, weightsOf passes a null pointer.
  at::Tensor bias;    // [length], or undefined
};

Operands operandsFor(const AttentionCase& test) {
  Operands operands{torch::randn({test.heads, 1, test.width}) * test.queryScale,
                    torch::randn({test.heads, test.width, test.length}),
                    torch::randn({test.heads, test.length, test.width}), at::Tensor()};
  if (test.masked) {
    operands.bias = torch::randn({test.length});
    // For length 37 this fills columns 19 to 36. The columns up to the middle stay finite, since a
    // softmax over nothing but -inf would be NaN. The narrowed tensor is a view, so the fill lands
    // in bias itself.
    operands.bias.narrow(0, test.length / 2 + 1, test.length - test.length / 2 - 1).fill_(-INFINITY);
  }
  return operands;
}

at::Tensor weightsOf(const Operands& operands, int threads, bool wide) {
  const std::int64_t heads = operands.keys.size(0);
  const std::int64_t length = operands.keys.size(2);
  // Uninitialised memory, so the kernel has to write every weight itself.
  at::Tensor weights = at::empty({heads, 1, length});
  singleQueryWeights(operands.query.data_ptr<float>(), operands.keys.data_ptr<float>(),
                     operands.bias.defined() ? operands.bias.data_ptr<float>() : nullptr, heads,
                     operands.keys.size(1), length, weights.data_ptr<float>(), threads, wide);
  return weights;
}

at::Tensor contextOf(const at::Tensor& weights, const at::Tensor& values, int threads, bool wide) {
  at::Tensor context = at::empty({values.size(0), 1, values.size(2)});
  // Here the length comes before the width, following the layout of values; weightsOf passes the
  // width first, following that of keys.
  weightedValues(weights.data_ptr<float>(), values.data_ptr<float>(), values.size(0), values.size(1),
                 values.size(2), context.data_ptr<float>(), threads, wide);
  return context;
}

bool sameBits(const at::Tensor& a, const at::Tensor& b) {
  // Sizes are compared first, so the byte comparison can't run past the smaller tensor. It reads
  // raw storage, which suits the contiguous tensors of one type made here.
  return a.sizes() == b.sizes() && std::memcmp(a.data_ptr(), b.data_ptr(), a.nbytes()) == 0;
}

std::vector<bool> pathsHere() {
  std::vector<bool> paths{false};
  // The wide loops join only where the processor has the vectors for them.
  if (hasWideVectors()) paths.push_back(true);
  return paths;
}

// The tensor library's numbers (masked columns exactly nothing), and the same bits from the
// plain and the wide loops on any thread count.
TEST(SingleQueryAttentionTest, WeightsAndContextsMatchTheTensorLibraryWithTheSameBitsEverywhere) {
  torch::manual_seed(7);
  const c10::InferenceMode inference;
  for (const AttentionCase& test : kCases) {
    const Operands operands = operandsFor(test);
    at::Tensor scores = at::matmul(operands.query, operands.keys);
    if (operands.bias.defined()) scores = scores + operands.bias;
    const at::Tensor expectedWeights = at::softmax(scores, -1);

    const at::Tensor weights = weightsOf(operands, 1, false);
    EXPECT_TRUE(at::allclose(weights, expectedWeights, 1e-5, 1e-6)) << test.name;
    if (test.masked) {
      // Checked apart from the tolerance above, which would let a masked weight of 1e-7 through.
      EXPECT_EQ(weights.narrow(2, test.length / 2 + 1, test.length - test.length / 2 - 1)
                    .count_nonzero()
                    .item<int64_t>(),
                0)
          << test.name;
    }
    const at::Tensor context = contextOf(weights, operands.values, 1, false);
    EXPECT_TRUE(at::allclose(context, at::matmul(weights, operands.values), 1e-5, 1e-5)) << test.name;

    for (const bool wide : pathsHere()) {
      for (const int threads : {1, 3, 4}) {
        EXPECT_TRUE(sameBits(weightsOf(operands, threads, wide), weights))
            << test.name << (wide ? " wide" : " plain") << " on " << threads << " threads";
        // Takes the reference weights, not those just computed, so a mismatch here comes from the
        // weighted sum alone.
        EXPECT_TRUE(sameBits(contextOf(weights, operands.values, threads, wide), context))
            << test.name << (wide ? " wide" : " plain") << " on " << threads << " threads";
      }
    }
  }
}

// Keys and values of a few hundred kilobytes are not worth a second thread; a window's are.
TEST(SingleQueryAttentionTest, ThreadsFollowTheBytesRead) {
  // Bytes of float keys or values: 458752 for 224 columns stay on one thread, while 3072000 for
  // 1500 take as many as offered. No bytes, or an offer of 0 threads, still gives 1.
  EXPECT_EQ(singleQueryThreads(8 * 64 * 224 * 4, 4), 1);
  EXPECT_EQ(singleQueryThreads(8 * 64 * 1500 * 4, 4), 4);
  EXPECT_EQ(singleQueryThreads(8 * 64 * 1500 * 4, 2), 2);
  EXPECT_EQ(singleQueryThreads(0, 4), 1);
  EXPECT_EQ(singleQueryThreads(8 * 64 * 1500 * 4, 0), 1);
}

}  // namespace
}  // namespace platform::detail
