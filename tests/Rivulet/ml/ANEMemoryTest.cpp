/*
 * Checks aligned array creation, copies that follow strides, views and providers that share
 * storage, and the keyed buffer pool. Several cases start from one padded array, in which raw
 * offsets and logical indexes part ways after the first row, so code that walks the raw buffer
 * gives a visibly wrong number. value() reads by logical index and data() by raw offset; checking
 * both shows whether padding was respected. Expected errors go through one helper that returns
 * their code.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Rivulet/ml/ANEMemoryOptimizer.hpp"
#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "Rivulet/ml/ArrayError.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "Rivulet/ml/ZeroCopyFeatureProvider.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using Type = platform::MultiArrayDataType;
using Shape = std::vector<std::int64_t>;
using ANEMemoryUtils::ANEMemoryError;

// A padded [2, 20] float array (strides [32, 1]) holding 1 … 40, its padding set to 999.
MultiArray paddedRows() {
  // A row stride of 32 gives 2 * 32 = 64 raw floats for 40 elements. The whole buffer is filled
  // first, since filling it last would wipe the elements. Logical element 20 starts row 1 at raw
  // offset 32, so raw offsets 20 to 31 and 52 to 63 keep 999.
  MultiArray array = ANEMemoryUtils::createAlignedArray({2, 20}, Type::float32, true);
  float* data = array.data<float>();
  for (int i = 0; i < 64; ++i) data[i] = 999;
  for (int i = 0; i < 40; ++i) array.setValue(i, i + 1);
  return array;
}

// Runs the action and returns the code of the error it throws. An error of the other family is
// caught too, but ends in the recorded failure, as does an action that throws nothing. Other
// exceptions pass on to the test framework.
template <typename Code, typename Action>
Code failure(Action action) {
  try {
    action();
  } catch (const ANEMemoryError& error) {
    // Decided at compile time, since the two code types do not convert to each other and a plain
    // if would not compile.
    if constexpr (std::is_same_v<Code, ANEMemoryError::Code>) return error.code();
  } catch (const ArrayError& error) {
    if constexpr (std::is_same_v<Code, ArrayError::Kind>) return error.kind();
  }
  ADD_FAILURE() << "no error of the expected type";
  return Code{};
}

TEST(ANEMemoryUtilsTest, AlignsStorageAndPadsRows) {
  // Strides count elements. The last dimension is rounded up to a multiple of 16, which is 64
  // bytes of float32: 15 gives 16 and 17 gives 32, while 240000 already fits. Outer strides build
  // on the padded row, so {2, 3, 20} gives 3 * 32 = 96. A single dimension is not padded.
  const std::pair<Shape, Shape> cases[] = {{{1, 15}, {16, 1}},
                                           {{1, 16}, {16, 1}},
                                           {{1, 17}, {32, 1}},
                                           {{4}, {1}},
                                           {{2, 3, 20}, {96, 32, 1}},
                                           {{1, 240000}, {240000, 1}},
                                           {{}, {}}};
  for (const auto& [shape, strides] : cases) {
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides(shape), strides);
    const MultiArray array = ANEMemoryUtils::createAlignedArray(shape, Type::float32, true);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.dataPointer()) % 64, 0u);
    EXPECT_EQ(array.strides(), strides);
    for (std::int64_t i = 0; i < array.count(); ++i) ASSERT_EQ(array.value(i), 0.0);
  }
  EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float16), 2u);
  EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float64), 8u);
  EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::int32), 4u);
}

TEST(ANEMemoryUtilsTest, ConvertsAndCopiesThroughStridesNeverThroughPadding) {
  const MultiArray padded = paddedRows();
  const MultiArray half = ANEMemoryUtils::convertToFloat16(padded);
  EXPECT_EQ(half.dataType(), Type::float16);
  for (std::int64_t i = 0; i < 40; ++i) ASSERT_EQ(half.value(i), i + 1) << i;
  EXPECT_EQ(
      failure<ANEMemoryError::Code>([] { ANEMemoryUtils::convertToFloat16(MultiArray({4}, Type::int32)); }),
      ANEMemoryError::Code::unsupportedDataType);

  MultiArray dense({2, 20}, Type::float32);
  ANEMemoryUtils::strideAwareCopy(padded, dense);
  EXPECT_EQ(dense.data<float>()[20], 21.0f);  // row 1 lands right after row 0
  // Both arrays have the same padded layout, but the source holds 999 at raw offset 20, so copying
  // the block whole would show there.
  MultiArray samePadding = ANEMemoryUtils::createAlignedArray({2, 20}, Type::float32, true);
  ANEMemoryUtils::strideAwareCopy(padded, samePadding);
  EXPECT_EQ(samePadding.value(39), 40.0);
  EXPECT_EQ(samePadding.data<float>()[20], 0.0f);  // padding is not data and is left alone

  // The element count is the same, 40, but the shapes themselves must match.
  MultiArray wrongShape({40}, Type::float32);
  EXPECT_EQ(failure<ANEMemoryError::Code>([&] { ANEMemoryUtils::strideAwareCopy(padded, wrongShape); }),
            ANEMemoryError::Code::invalidShape);
  MultiArray wrongType({2, 20}, Type::float16);
  EXPECT_EQ(failure<ANEMemoryError::Code>([&] { ANEMemoryUtils::strideAwareCopy(padded, wrongType); }),
            ANEMemoryError::Code::unsupportedDataType);
}

TEST(ANEMemoryUtilsTest, ViewsStayInsideTheirSource) {
  const MultiArray line({100}, Type::float32);
  const ANEMemoryOptimizer optimizer;
  // Elements 90 to 99 just fit; starting at 91 would need element 100. The optimizer takes the
  // shape before the offset, the utility below the offset first.
  const MultiArray view = optimizer.createZeroCopyView(line, {10}, 90);
  EXPECT_EQ(view.dataPointer(), static_cast<float*>(line.dataPointer()) + 90);
  EXPECT_EQ(failure<ArrayError::Kind>([&] { optimizer.createZeroCopyView(line, {10}, 91); }),
            ArrayError::Kind::invalidArrayBounds);

  // A padded source: a view may cover a row but never its padding.
  const MultiArray padded = paddedRows();
  // The offset counts raw elements, padding included: row 1 begins at 32, not 20.
  const MultiArray secondRow = ANEMemoryUtils::createZeroCopyView(padded, 32, {20});
  EXPECT_EQ(secondRow.value(0), 21.0);
  EXPECT_EQ(failure<ANEMemoryError::Code>([&] { ANEMemoryUtils::createZeroCopyView(padded, 0, {40}); }),
            ANEMemoryError::Code::invalidShape);
  // Raw offsets 15 to 34 cross the padding at 20 to 31. The optimizer reports this as an
  // ArrayError, the utility as an ANEMemoryError.
  EXPECT_EQ(failure<ArrayError::Kind>([&] {
              optimizer.createZeroCopyView(padded, {2, 10}, 15);
            }),
            ArrayError::Kind::invalidArrayBounds);
  // Explicit strides that step over the padding are fine.
  const MultiArray columns = ANEMemoryUtils::createZeroCopyView(padded, 1, {2, 2}, Shape{32, 2});
  // Raw offset 1 + 32 + 2 = 35 is row 1, column 3: logical element 23, which holds 24.
  EXPECT_EQ(columns.value({1, 1}), 24.0);
}

TEST(ANEMemoryOptimizerTest, PoolsArraysByKey) {
  ANEMemoryOptimizer optimizer;
  // The pool gives out its stored array even while an earlier user holds it, so users of one key
  // see each other's writes.
  MultiArray first = optimizer.getPooledBuffer("mask", {1, 32}, Type::float32);
  first.setValue(3, 7);
  const MultiArray again = optimizer.getPooledBuffer("mask", {1, 32}, Type::float32);
  EXPECT_TRUE(again.isSameStorage(first));
  EXPECT_EQ(again.value(3), 7.0);  // whatever its last user left
  const MultiArray reshaped = optimizer.getPooledBuffer("mask", {1, 64}, Type::float32);
  EXPECT_FALSE(reshaped.isSameStorage(first));
  EXPECT_EQ(reshaped.value(3), 0.0);
  EXPECT_TRUE(optimizer.getPooledBuffer("mask", {1, 64}, Type::float32).isSameStorage(reshaped));
  // Initializing replaces the stored array even when shape and type already match.
  optimizer.initializePooledBuffer("mask", {1, 64}, Type::float32);
  EXPECT_FALSE(optimizer.getPooledBuffer("mask", {1, 64}, Type::float32).isSameStorage(reshaped));
  optimizer.clearBufferPool();
  EXPECT_FALSE(optimizer.getPooledBuffer("mask", {1, 64}, Type::float32).isSameStorage(reshaped));
  EXPECT_EQ(failure<ArrayError::Kind>([&] { optimizer.createAlignedArray({-1}, Type::float32); }),
            ArrayError::Kind::memoryAllocationFailed);
}

TEST(ANEMemoryOptimizerTest, OptimizedCopyFillsLogicalElements) {
  const ANEMemoryOptimizer optimizer;
  std::vector<float> values(10);
  for (int i = 0; i < 10; ++i) values[i] = static_cast<float>(i + 1);

  MultiArray destination({16}, Type::float32);
  destination.fill(-1);
  // Ten values from offset 4 fill 4 to 13. The last argument decides what happens after them:
  // false leaves 14 and 15 alone, true zeroes them. Elements before the offset are kept either
  // way.
  optimizer.optimizedCopy(values, destination, 4, false);
  EXPECT_EQ(destination.value(4), 1.0);
  EXPECT_EQ(destination.value(13), 10.0);
  EXPECT_EQ(destination.value(14), -1.0);
  optimizer.optimizedCopy(values, destination, 4, true);
  EXPECT_EQ(destination.value(15), 0.0);
  EXPECT_EQ(destination.value(3), -1.0);

  // Into padded rows: values go to logical elements, the padding keeps its value.
  MultiArray padded = paddedRows();
  // The values land on logical elements 15 to 24, so row 1 starts with values[5], which is 6.
  optimizer.optimizedCopy(values, padded, 15, true);
  EXPECT_EQ(padded.value(15), 1.0);
  EXPECT_EQ(padded.value(20), 6.0);
  EXPECT_EQ(padded.value(39), 0.0);
  EXPECT_EQ(padded.data<float>()[20], 999.0f);

  // An int32 destination receives none of the values, and no error is raised.
  MultiArray integers({16}, Type::int32);
  optimizer.optimizedCopy(values, integers, 0, true);
  EXPECT_EQ(integers.value(0), 0.0);
}

TEST(ANEMemoryOptimizerTest, ArrayHelpersResetAndPrefetch) {
  MultiArray padded = paddedRows();
  reset(padded, 2.5);
  EXPECT_EQ(padded.value(39), 2.5);
  EXPECT_EQ(padded.data<float>()[20], 999.0f);
  MultiArray integers({3}, Type::int32);
  // For int32 the fraction is cut off, 2.9 giving 2; the float64 array below is left as it was.
  reset(integers, 2.9);
  EXPECT_EQ(integers.value(2), 2.0);
  MultiArray doubles({3}, Type::float64);
  reset(doubles, 1);
  EXPECT_EQ(doubles.value(0), 0.0);
  // These calls have no result to check; they must simply return, also for an empty array.
  prefetchToNeuralEngine(padded);
  prefetchToNeuralEngine(MultiArray({0}, Type::float32));

  const MultiArray length = int32Array(-7);
  EXPECT_EQ(length.dataType(), Type::int32);
  EXPECT_EQ(length.shape(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(length.value(0), -7.0);
  const MultiArray ids = int32Array(5, {1, 3});
  EXPECT_EQ(ids.shape(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(ids.value(2), 5.0);
}

TEST(ZeroCopyFeatureProviderTest, ChainsAndBatchesWithoutCopying) {
  const MultiArray encoded({1, 8}, Type::float32);
  const platform::DictionaryFeatureProvider output({{"encoder_output", encoded}});
  const auto chained = ZeroCopyFeatureProvider::chain(output, "encoder_output", "encoder_input");
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->featureNames(), std::set<std::string>{"encoder_input"});
  EXPECT_TRUE(chained->featureValue("encoder_input")->isSameStorage(encoded));
  EXPECT_FALSE(ZeroCopyFeatureProvider::chain(output, "missing", "encoder_input"));

  const MultiArray other({1}, Type::float32);
  // The extra features hold a mask as well; the chained array wins over it and the waveform is
  // added.
  const auto diarizer = ZeroCopyDiarizerFeatureProvider::chain(output, "encoder_output", "mask",
                                                               {{"mask", other}, {"waveform", other}});
  ASSERT_TRUE(diarizer);
  EXPECT_EQ(diarizer->featureNames(), (std::set<std::string>{"mask", "waveform"}));
  EXPECT_TRUE(diarizer->featureValue("mask")->isSameStorage(encoded));

  const std::vector<MultiArray> waveforms{MultiArray({4}, Type::float32), MultiArray({4}, Type::float32),
                                          MultiArray({4}, Type::float32)};
  const std::vector<MultiArray> masks{MultiArray({2}, Type::float32), MultiArray({2}, Type::float32)};
  // Arrays are paired by index up to the shorter list, so the third waveform gets no provider.
  const auto batch = ZeroCopyDiarizerFeatureProvider::batchProvider(waveforms, masks);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_TRUE(batch[1].featureValue("waveform")->isSameStorage(waveforms[1]));
  EXPECT_TRUE(batch[1].featureValue("mask")->isSameStorage(masks[1]));
}

}  // namespace
}  // namespace rivulet
