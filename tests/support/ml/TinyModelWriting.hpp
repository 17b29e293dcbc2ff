// What the tests that describe and write tiny models share: the writers and short names for
// the element types of the models' descriptions. A test takes them all with
// `using namespace testing_support::tiny_models;`.
#pragma once

#include "platform/ml/MultiArrayDataType.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace testing_support::tiny_models {

using platform::MultiArrayDataType;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using testing_support::writeTorchScriptModel;

inline constexpr auto f32 = MultiArrayDataType::float32;
inline constexpr auto i32 = MultiArrayDataType::int32;

}  // namespace testing_support::tiny_models
