/*
 * Exercises the helpers for compute-unit names, multi-arrays and model folders with small inputs
 * whose results can be worked out by hand. Arrays are made, filled or viewed through the helpers
 * and mostly read back by flat index, so shape and stride arithmetic shows up as plain numbers.
 * The folder test builds its tree step by step, and later lookups depend on what earlier steps put
 * there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Tallow/ml/ComputeUnitNames.hpp"
#include "Tallow/ml/ModelUtilities.hpp"
#include "Tallow/ml/MultiArrayCreationError.hpp"
#include "Tallow/ml/MultiArrayHelpers.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;
using platform::Float16;
using platform::MultiArrayDataType;

TEST(MlHelpersTest, ComputeUnitNames) {
  EXPECT_EQ(displayName(platform::ComputeUnits::cpuAndNeuralEngine), "Neural Engine");
  EXPECT_EQ(description(platform::ComputeUnits::cpuAndNeuralEngine), "cpuAndNeuralEngine");
  // A value that no name matches gets a fixed text instead of failing.
  EXPECT_EQ(displayName(static_cast<platform::ComputeUnits>(9)), "Unknown");
  EXPECT_EQ(description(static_cast<platform::ComputeUnits>(9)), "unknown");
}

TEST(MlHelpersTest, CreationFillsOnlyWithTheMatchingKind) {
  // The shape has 4 * 8 = 32 elements, so 0 and 31 are the first and last. Half-precision values
  // between 8192 and 16384 are 8 apart and 10000 is 8 * 1250, so the number is stored exactly.
  auto half = makeMultiArray({1, 4, 1, 8}, MultiArrayDataType::float16, Float16::fromFloat(-10000));
  EXPECT_EQ(half.value(0), -10000);
  EXPECT_EQ(half.value(31), -10000);
  // A plain float is not converted for a float16 array: the fill is dropped and zeros stay, just
  // as for the int64 value and the int32 array below.
  auto unfilled = makeMultiArray({5}, MultiArrayDataType::float16, -10000.0f);
  EXPECT_EQ(unfilled.value(0), 0);
  auto ints = makeMultiArray({3}, MultiArrayDataType::int32, std::int64_t{7});
  EXPECT_EQ(ints.value(0), 0);
  EXPECT_THROW(makeMultiArray({}, MultiArrayDataType::float16, {}), MultiArrayCreationError);
  EXPECT_EQ(multiArrayFrom({4, 5, 6}, 3).shape(), (std::vector<std::int64_t>{1, 1, 3}));
}

TEST(MlHelpersTest, OffsetsFillsAndLastDimension) {
  platform::MultiArray array({3, 3, 20}, MultiArrayDataType::float32);
  // The dense strides of [3, 3, 20] are 60, 20 and 1, so the offset is 0 * 60 + 2 * 20 + 3 = 43.
  EXPECT_EQ(linearOffset(array, {0, 2, 3}), 43);
  // Strides passed in replace the array's own: 2 * 0 + 3 * 1 = 3.
  EXPECT_EQ(linearOffset(array, {0, 2, 3}, std::vector<std::int64_t>{0, 0, 1}), 3);
  EXPECT_EQ(linearOffset(array, {}), 0);

  platform::MultiArray row({1, 50}, MultiArrayDataType::float32);
  // Only {0, 5} is a position in a [1, 50] array: 99999 is past the last column and {3} has one
  // index for two dimensions. Both are skipped, so the sum over the row is the single 1.5.
  fill(row, {{0, 5}, {0, 99999}, {3}}, 1.5f);
  EXPECT_EQ(row.value(5), 1.5);
  double total = 0;
  for (int i = 0; i < 50; ++i) total += row.value(i);
  EXPECT_EQ(total, 1.5);

  platform::MultiArray last({1, 1, 10}, MultiArrayDataType::float16);
  // The end is exclusive: elements 2, 3 and 4 are set and 5 keeps its zero.
  fillLastDimension(last, 2, 5, Float16::fromFloat(1));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(last.value(i), (i >= 2 && i < 5) ? 1 : 0) << i;

  auto halves = makeMultiArray({2}, MultiArrayDataType::float16, {});
  halves.setValue(0, 0.5);
  halves.setValue(1, -2);
  EXPECT_EQ(toFloatArray(halves), (std::vector<float>{0.5f, -2.0f}));
  EXPECT_EQ(toIntArray(multiArrayFrom({3}, 1)), (std::vector<std::int64_t>{3}));
}

// The type of the initial value decides, not whether its number fits: -3 would fit an int8 in each
// numeric row, yet only the std::int8_t is written.
TEST(MlHelpersTest, Int8ArraysFillOnlyWithAnInt8InitialValue) {
  const struct {
    const char* name;
    InitialValue initial;
    double expected;
  } cases[] = {
      {"int8", std::int8_t{-3}, -3}, {"int32", std::int32_t{-3}, 0}, {"int64", std::int64_t{-3}, 0},
      {"float", -3.0f, 0},           {"none", std::monostate{}, 0},
  };
  for (const auto& c : cases) {
    const auto array = makeMultiArray({2, 3}, MultiArrayDataType::int8, c.initial);
    EXPECT_EQ(array.dataType(), MultiArrayDataType::int8) << c.name;
    EXPECT_EQ(array.value(0), c.expected) << c.name;
    EXPECT_EQ(array.value(5), c.expected) << c.name;
  }
}

TEST(MlHelpersTest, ToMLMultiArrayMaterialisesADenseCopyOfTheSameType) {
  // A [2, 2] view with rows padded to 3 elements: the copy is dense and owns its storage.
  for (const auto type :
       {MultiArrayDataType::float32, MultiArrayDataType::float16, MultiArrayDataType::int32}) {
    platform::MultiArray storage({2, 3}, type);
    for (int i = 0; i < 6; ++i) storage.setValue(i, i);
    // Strides {3, 1} skip the third element of each row: row 0 reads storage 0 and 1, row 1 reads
    // 3 and 4. A copy that ran straight through the storage would give 0, 1, 2, 3 instead.
    const platform::MultiArray padded = storage.viewAt(storage.dataPointer(), {2, 2}, {3, 1});
    const platform::MultiArray result = toMLMultiArray(padded);
    EXPECT_EQ(result.dataType(), type);
    EXPECT_EQ(result.shape(), (std::vector<std::int64_t>{2, 2}));
    EXPECT_TRUE(result.isContiguous());
    EXPECT_FALSE(result.isSameStorage(padded));
    EXPECT_EQ(toFloatArray(result), (std::vector<float>{0, 1, 3, 4}));
  }
}

// EXPECT_DEATH runs its statement in a child process and matches the message against what that
// process wrote to stderr, so the test itself survives the stop.
TEST(MlHelpersDeathTest, ConversionsStopOnAnUnsupportedScalarType) {
  const platform::MultiArray doubles({1}, MultiArrayDataType::float64);
  const platform::MultiArray bytes({1}, MultiArrayDataType::int8);
  EXPECT_DEATH(toMLMultiArray(doubles), "Unsupported scalar type: float64");
  EXPECT_DEATH(toFloatArray(doubles), "Unsupported scalar type: float64");
  EXPECT_DEATH(toMLMultiArray(bytes), "Unsupported scalar type: int8");
}

TEST(MlHelpersTest, ModelFilesInAFolder) {
  const testing_support::TemporaryDirectory scratch;
  const fs::path folder = scratch.path();
  testing_support::writeFile(folder / "Enc.mlpackage/Data/com.apple.CoreML/model.mlmodel", "x");
  EXPECT_EQ(ModelUtilities::detectModelURL(folder, "Enc"),
            folder / "Enc.mlpackage/Data/com.apple.CoreML/model.mlmodel");
  // A name that matches nothing still yields a path, so a returned path does not prove that the
  // model exists.
  EXPECT_EQ(ModelUtilities::detectModelURL(folder, "Missing"), folder / "Missing.mlmodelc");
  // Once the compiled folder stands beside the package, it is preferred to the file inside the
  // package.
  fs::create_directories(folder / "Enc.mlmodelc");
  EXPECT_EQ(ModelUtilities::detectModelURL(folder, "Enc"), folder / "Enc.mlmodelc");
  fs::create_directories(folder / "deep/Dec.mlmodelc");
  EXPECT_EQ(ModelUtilities::detectModelURL(folder, "Dec", true), folder / "deep/Dec.mlmodelc");
  EXPECT_EQ(ModelUtilities::detectModelURL(folder), folder / "Enc.mlmodelc");
  EXPECT_EQ(ModelUtilities::detectModelURL(folder / "nowhere"), std::nullopt);

  platform::ModelDescription model;
  model.inputs.push_back({"key_cache", MultiArrayDataType::float16, {1, 768, 1, 448}});
  // Positions count from zero: 3 is the last of the four dimensions and 4 is past the end. A bad
  // position, a null model or an unknown name gives nothing rather than an error.
  EXPECT_EQ(ModelUtilities::getModelInputDimension(&model, "key_cache", 3), 448);
  EXPECT_EQ(ModelUtilities::getModelInputDimension(&model, "key_cache", 4), std::nullopt);
  EXPECT_EQ(ModelUtilities::getModelInputDimension(nullptr, "key_cache", 0), std::nullopt);
  EXPECT_EQ(ModelUtilities::getModelOutputShape(&model, "logits"), std::nullopt);
}

}  // namespace
}  // namespace tallow
