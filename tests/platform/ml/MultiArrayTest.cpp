/*
 * Checks a strided array handle and its half-precision element type against values worked out by
 * hand. Arrays come in two kinds: dense ones allocated from a shape, and ones laid over caller
 * memory with explicit strides and an optional release callback. Copying a handle or taking a view
 * shares storage, while copy() makes a separate dense array. Several tests plant a marker value in
 * the gaps between rows and look at the raw buffer afterwards, so a loop that ignores strides
 * shows up as a changed marker or a wrong element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/ml/ModelError.hpp"
#include "platform/ml/MultiArray.hpp"

namespace platform {
namespace {

// A [2, 3] float array with rows padded to 4 elements; the padding holds 99.
struct PaddedArray {
  float storage[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  // Must stay declared after storage, whose address it takes. A copy of this struct would still
  // point into the first one's storage, because copying a handle shares memory.
  MultiArray array{storage, {2, 3}, MultiArrayDataType::float32, {4, 1}};
};

TEST(MultiArrayTest, DenseArraysStartZeroedWithRowMajorStrides) {
  MultiArray array({2, 3, 4}, MultiArrayDataType::int64);
  // Each stride is the product of the dimensions after it: 3 * 4 = 12, then 4, then 1.
  EXPECT_EQ(array.strides(), (std::vector<std::int64_t>{12, 4, 1}));
  EXPECT_EQ(array.count(), 24);
  EXPECT_EQ(array.storageExtent(), 24);
  EXPECT_TRUE(array.isContiguous());
  for (std::int64_t i = 0; i < array.count(); ++i) EXPECT_EQ(array.value(i), 0.0);
  array.setValue({1, 2, 3}, -7.9);  // integers truncate toward zero
  // Element [1, 2, 3] sits at 1 * 12 + 2 * 4 + 3 = 23, the last slot.
  EXPECT_EQ(array.data<std::int64_t>()[23], -7);
  EXPECT_THROW(array.data<float>(), std::logic_error);
  EXPECT_THROW(array.value(24), std::out_of_range);
  // Indices are checked per dimension: [0, 3, 0] would land on offset 12, well inside the 24
  // elements, yet 3 is past the second dimension.
  EXPECT_THROW(array.value({0, 3, 0}), std::out_of_range);
  EXPECT_THROW(MultiArray({2, -1}, MultiArrayDataType::float32), std::invalid_argument);

  // No dimensions means an empty product, so a scalar counts one element, whereas a zero dimension
  // gives none. The vector type is spelled out so that the empty braces are taken as a shape.
  const MultiArray scalar(std::vector<std::int64_t>{}, MultiArrayDataType::float32);
  EXPECT_EQ(scalar.count(), 1);
  EXPECT_EQ(MultiArray({4, 0}, MultiArrayDataType::float32).storageExtent(), 0);
}

TEST(MultiArrayTest, StridedArraysNeverReadOrWriteTheirPadding) {
  PaddedArray padded;
  MultiArray& array = padded.array;
  EXPECT_FALSE(array.isContiguous());
  // The extent runs to the last element, not to the end of its row: 1 * 4 + 2 * 1 + 1 = 7, so
  // storage[7] lies outside it.
  EXPECT_EQ(array.storageExtent(), 7);
  EXPECT_EQ(array.value(3), 4.0f);  // row-major index 3 is element [1, 0]
  EXPECT_EQ(array.value({1, 2}), 6.0f);

  array.fill(-1);
  EXPECT_EQ(padded.storage[3], 99);
  // storage[6] is element [1, 2], so this shows that the fill reached the last element while
  // skipping the gap at 3.
  EXPECT_EQ(padded.storage[6], -1);

  array.setValue(5, 0.5);
  const MultiArray dense = array.copy(MultiArrayDataType::float64);
  EXPECT_TRUE(dense.isContiguous());
  EXPECT_EQ(dense.data<double>()[5], 0.5);
  // Dense index 3 comes from storage[4]; a copy that ignored strides would have picked up the 99
  // at storage[3].
  EXPECT_EQ(dense.data<double>()[3], -1.0);
  EXPECT_FALSE(dense.isSameStorage(array));
  const MultiArray handle = array;
  EXPECT_TRUE(handle.isSameStorage(array));
}

TEST(MultiArrayTest, CopyElementsConvertsTypesBetweenLayouts) {
  PaddedArray padded;
  MultiArray halves({2, 3}, MultiArrayDataType::float16);
  copyElements(padded.array, halves);
  EXPECT_EQ(halves.value(5), 6.0);
  MultiArray integers({2, 3}, MultiArrayDataType::int32);
  copyElements(halves, integers);
  EXPECT_EQ(integers.data<std::int32_t>()[4], 5);

  // Back into a padded destination: its padding keeps its value.
  integers.setValue(0, 42);
  copyElements(integers, padded.array);
  EXPECT_EQ(padded.storage[0], 42);
  EXPECT_EQ(padded.storage[3], 99);
  EXPECT_EQ(padded.storage[7], 99);

  // Both shapes hold six elements, so an equal count is not enough for copyElements; the
  // dimensions must match.
  MultiArray wrongShape({3, 2}, MultiArrayDataType::float32);
  EXPECT_THROW(copyElements(padded.array, wrongShape), std::invalid_argument);

  // Float to integer saturates and maps NaN to 0.
  MultiArray floats({3}, MultiArrayDataType::float32);
  floats.setValue(0, 1e20);
  floats.setValue(1, NAN);
  floats.setValue(2, -1e20);
  const MultiArray saturated = floats.copy(MultiArrayDataType::int32);
  EXPECT_EQ(saturated.value(0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturated.value(1), 0);
  EXPECT_EQ(saturated.value(2), std::numeric_limits<std::int32_t>::min());
}

TEST(MultiArrayTest, ElementTypesHaveTheirSizesAndModelJsonNames) {
  const struct {
    MultiArrayDataType type;
    std::size_t size;
    const char* name;
  } cases[] = {
      {MultiArrayDataType::float16, 2, "float16"}, {MultiArrayDataType::float32, 4, "float32"},
      {MultiArrayDataType::float64, 8, "float64"}, {MultiArrayDataType::int32, 4, "int32"},
      {MultiArrayDataType::int64, 8, "int64"},     {MultiArrayDataType::int8, 1, "int8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elementSize(c.type), c.size) << c.name;
    EXPECT_EQ(dataTypeName(c.type), c.name);
    EXPECT_EQ(dataTypeNamed(c.name), c.type) << c.name;
  }
  // Unknown names give an empty optional instead of throwing, and the lookup is case-sensitive.
  EXPECT_EQ(dataTypeNamed("uint8"), std::nullopt);
  EXPECT_EQ(dataTypeNamed("Int8"), std::nullopt);
}

TEST(MultiArrayTest, Int8ArraysStoreOneByteAndSaturateFromFloats) {
  MultiArray bytes({2, 3}, MultiArrayDataType::int8);
  EXPECT_EQ(bytes.strides(), (std::vector<std::int64_t>{3, 1}));
  bytes.setValue({1, 2}, -5.7);  // truncates toward zero
  EXPECT_EQ(bytes.data<std::int8_t>()[5], -5);
  EXPECT_THROW(bytes.data<std::int32_t>(), std::logic_error);
  bytes.setValue(0, 300);  // saturates
  bytes.setValue(1, -300);
  bytes.setValue(2, NAN);
  EXPECT_EQ(bytes.value(0), 127);
  EXPECT_EQ(bytes.value(1), -128);
  EXPECT_EQ(bytes.value(2), 0);

  // Conversions both ways through copyElements, and a fill that keeps padding.
  const MultiArray floats = bytes.copy(MultiArrayDataType::float32);
  EXPECT_EQ(floats.value(5), -5.0);
  // -128 is the lowest int8, so the way back from float must accept the exact limit.
  EXPECT_EQ(floats.copy(MultiArrayDataType::int8).value(1), -128);
  const MultiArray halves = bytes.copy(MultiArrayDataType::float16);
  EXPECT_EQ(halves.value(0), 127.0);

  std::int8_t storage[6] = {9, 9, 9, 9, 9, 9};
  MultiArray padded(storage, {2, 2}, MultiArrayDataType::int8, {3, 1});
  // Strides {3, 1} put the elements at 0, 1, 3 and 4; bytes 2 and 5 keep their 9.
  padded.fill(-1);
  EXPECT_EQ((std::vector<int>(storage, storage + 6)), (std::vector<int>{-1, -1, 9, -1, -1, 9}));
}

TEST(MultiArrayTest, ForeignMemoryIsReleasedByTheLastHandle) {
  int released = 0;
  void* memory = std::malloc(64);
  {
    // The callback captures locals by reference, so they must outlive the last handle. It receives
    // the pointer first handed over, even though the last handle here is a view starting 8 floats
    // in.
    MultiArray array(memory, {16}, MultiArrayDataType::float32, {1}, [&](void* data) {
      EXPECT_EQ(data, memory);
      std::free(data);
      ++released;
    });
    // Four elements two apart occupy floats 8, 10, 12 and 14 of the 16 allocated.
    const MultiArray view = array.viewAt(static_cast<float*>(memory) + 8, {4}, {2});
    array = MultiArray();
    EXPECT_EQ(released, 0);  // the view still holds the storage
    EXPECT_EQ(view.count(), 4);
  }
  EXPECT_EQ(released, 1);
  EXPECT_THROW(MultiArray(nullptr, {2, 2}, MultiArrayDataType::float32, {1}), std::invalid_argument);
}

// Shapes read from a model file whose sizes pass 64 bits: none may wrap into a small array.
TEST(MultiArrayTest, ShapesWhoseSizeWrapsAreRefused) {
  // 2^56 + 1 times 256 is 2^64 + 256, which leaves just 256 in 64 bits.
  const std::int64_t huge = (std::int64_t{1} << 56) + 1;
  const std::vector<std::vector<std::int64_t>> shapes = {
      {1, huge, 1, 256},   // the count wraps to 256
      {0, huge, 1 << 30},  // no elements, but the strides wrap
      {std::numeric_limits<std::int64_t>::max() / 2, 3},
      {std::int64_t{1} << 61, 2},  // the count fits, the float32 bytes do not
  };
  for (const auto& shape : shapes) {
    // Caught by hand because the error's kind is checked too; an exception of another type, such
    // as a failed allocation, escapes and fails the test.
    try {
      const MultiArray array(shape, MultiArrayDataType::float32);
      ADD_FAILURE() << "allocated an array of " << shape.size() << " dimensions, [" << shape[0] << ", ...]";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.kind(), ModelError::Kind::invalidInput);
    }
  }
  // Over caller memory, the strides' reach must not wrap either.
  float storage[4] = {};
  // The reach is 2^56 * 256 + 255, which wraps to a mere 255.
  EXPECT_THROW(MultiArray(storage, {1, huge, 256}, MultiArrayDataType::float32, {1, 256, 1}), ModelError);
  // Six elements and a stride of 2^62 + 64 each fit, but two such strides pass the signed 64-bit
  // maximum.
  EXPECT_THROW(MultiArray(storage, {3, 2}, MultiArrayDataType::float32, {huge * 64, 1}), ModelError);
}

TEST(Float16Test, EveryHalfSurvivesTheTripThroughFloat) {
  // The counter is wider than the 16-bit pattern; a 16-bit one would wrap at 0xffff and never end
  // the loop.
  for (std::uint32_t bits = 0; bits <= 0xffff; ++bits) {
    const Float16 half{static_cast<std::uint16_t>(bits)};
    const float value = half.toFloat();
    // NaN compares unequal to itself and its payload bits may change, so just being NaN is
    // required. Other patterns must return bit for bit, which also tells -0 from +0.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(Float16::fromFloat(value).toFloat())) << bits;
    } else {
      ASSERT_EQ(Float16::fromFloat(value).bits, bits) << bits;
    }
  }
}

// Halves just above 1 are 1/1024 apart, so 1 + 1/2048 lies midway between 0x3c00 and 0x3c01 and
// goes to the even 0x3c00. At the top, 65520 is midway between 65504, the largest finite half, and
// 65536, and the tie becomes infinity.
TEST(Float16Test, RoundsToNearestEvenAndSaturatesToInfinity) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  for (const Case& test : {
           Case{1.0f, 0x3c00},
           Case{-2.0f, 0xc000},
           Case{65504.0f, 0x7bff},
           Case{65519.0f, 0x7bff},  // below the halfway point to 65536
           Case{65520.0f, 0x7c00},
           Case{1e9f, 0x7c00},                // overflow
           Case{1.0f + 1.0f / 2048, 0x3c00},  // tie, even stays
           Case{1.0f + 3.0f / 2048, 0x3c02},  // tie, odd rounds up
           Case{5.9604645e-08f, 0x0001},      // smallest subnormal
           Case{2.9802322e-08f, 0x0000},      // half of it: tie to even zero
           Case{4.0e-08f, 0x0001},
           Case{-0.0f, 0x8000},
       }) {
    EXPECT_EQ(Float16::fromFloat(test.value).bits, test.bits) << test.value;
  }
}

}  // namespace
}  // namespace platform
