// What the tests that write tiny TorchScript model sets in a recognizer's folder layout
// share: the element types of the models' descriptions and the writers.
#pragma once

#include "platform/ml/MultiArrayDataType.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::streaming_test {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using testing_support::writeTorchScriptModel;

inline constexpr auto f32 = platform::MultiArrayDataType::float32;
inline constexpr auto i32 = platform::MultiArrayDataType::int32;

}  // namespace rivulet::streaming_test
