// Array helpers of the ReridaVOR pipelines: new Float32 arrays from values, and model
// outputs read back as floats by their element type with their size checked, so a
// half-precision output is converted, never reinterpreted, and a short one is refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

// A Float32 array of `shape` holding `values` (zeros after them when fewer).
platform::MultiArray floatArray(std::vector<std::int64_t> shape, std::span<const float> values = {});

// The first `count` logical elements of `array` as floats. Throws
// ReridaVORError::processingFailed naming `what` when the array holds fewer.
std::vector<float> readFloats(const platform::MultiArray& array, std::size_t count, const std::string& what);

// The output `name` of a prediction, or nullopt.
std::optional<platform::MultiArray> output(const platform::FeatureProvider& outputs, const std::string& name);

}  // namespace rivulet::detail
