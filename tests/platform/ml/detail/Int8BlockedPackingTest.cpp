#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ml/detail/Int8BlockedPacking.hpp"
#include "platform/ml/detail/Int8BlockedRowProduct.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "tests/support/ml/Int8LibraryLayout.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

std::vector<std::int8_t> randomWeights(std::int64_t inputs, std::int64_t outputs, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> weight(-128, 127);
  std::vector<std::int8_t> weights;
  for (std::int64_t i = 0; i < inputs * outputs; ++i)
    weights.push_back(static_cast<std::int8_t>(weight(random)));
  weights[0] = -128;
  weights.back() = 127;
  return weights;
}

std::vector<std::int8_t> bytesOf(const dnnl::memory& memory) {
  const auto* data = static_cast<const std::int8_t*>(memory.get_data_handle());
  return {data, data + memory.get_desc().get_size()};
}

// The bytes the library's reorder writes into the blocked layout: the padded weights, then a
// 32-bit sum for each padded output. It leaves the room after them as it was.
std::vector<std::int8_t> writtenBytesOf(const dnnl::memory& memory) {
  const dnnl_dims_t& padded = memory.get_desc().data.padded_dims;
  const auto* data = static_cast<const std::int8_t*>(memory.get_data_handle());
  return {data, data + padded[0] * padded[1] + padded[1] * std::int64_t{sizeof(std::int32_t)}};
}

// Every byte the library's reorder writes, the zero-point sums and the padding included, for
// layers in blocks of 64, 32 and 16 outputs, inputs past whole blocks and groups of four.
TEST(Int8BlockedPackingTest, WritesTheMatrixLibrarysBytes) {
  if (!hasByteDotProducts()) GTEST_SKIP() << "no byte dot products on this processor";
  struct Case {
    const char* name;
    std::int64_t inputs;
    std::int64_t outputs;
  };
  const Case cases[] = {
      {"an encoder's feed-forward", 1024, 4096},
      {"its projection back", 4096, 1024},
      {"an output layer past whole blocks", 64, 1000 + 37},
      {"both dimensions padded", 80, 100},
      {"odd inputs", 37, 129},
      {"fewer inputs than a group of four", 3, 5},
  };
  unsigned seed = 3;
  for (const Case& test : cases) {
    const std::vector<std::int8_t> weights = randomWeights(test.inputs, test.outputs, seed++);
    const std::vector<std::int8_t> expected =
        writtenBytesOf(testing_support::inLibraryInt8Layout(test.inputs, test.outputs, weights.data()));
    for (const int threads : {1, 4}) {
      dnnl::memory packed(testing_support::libraryInt8Layout(test.inputs, test.outputs), cpuEngine());
      std::memset(packed.get_data_handle(), 0x5a, packed.get_desc().get_size());
      const bool written = testing_support::onOperatorThreads(
          threads, [&] { return packInt8Blocked(weights.data(), test.inputs, test.outputs, packed); });
      ASSERT_TRUE(written) << test.name << ": a layout the packing does not write";
      EXPECT_EQ(writtenBytesOf(packed), expected) << test.name << ", " << threads << " threads";
    }
  }
}

// Layouts it does not write are left as they are, for the library's reorder: a plain one, and
// the blocked one without the sums a run-time zero point needs.
TEST(Int8BlockedPackingTest, LeavesOtherLayoutsToTheLibrary) {
  using DataType = dnnl::memory::data_type;
  using Layout = dnnl::memory::format_tag;
  const std::int64_t inputs = 64;
  const std::int64_t outputs = 128;
  const std::vector<std::int8_t> weights = randomWeights(inputs, outputs, 21);
  const dnnl::matmul::primitive_desc withoutZeroPoint(
      dnnl::matmul::desc(dnnl::memory::desc({1, inputs}, DataType::u8, Layout::ab),
                         dnnl::memory::desc({inputs, outputs}, DataType::s8, Layout::any),
                         dnnl::memory::desc({1, outputs}, DataType::f32, Layout::ab)),
      withCallScratchpad(), cpuEngine());
  const dnnl::memory::desc layouts[] = {
      dnnl::memory::desc({inputs, outputs}, DataType::s8, Layout::ab),
      dnnl::memory::desc({inputs, outputs}, DataType::s8, Layout::ba), withoutZeroPoint.weights_desc(),
      testing_support::libraryInt8Layout(inputs, outputs + 1),  // another layer's
  };
  for (const dnnl::memory::desc& layout : layouts) {
    dnnl::memory memory(layout, cpuEngine());
    std::memset(memory.get_data_handle(), 0x5a, layout.get_size());
    EXPECT_FALSE(packInt8Blocked(weights.data(), inputs, outputs, memory));
    EXPECT_EQ(bytesOf(memory), std::vector<std::int8_t>(layout.get_size(), 0x5a));
  }
}

}  // namespace
}  // namespace platform::detail
