// Host arrays to and from model arrays for the Supertonic-3 stages: flat row-major values
// into float32 or int32 arrays of a shape (the count must match), any numeric array out as
// floats in row-major order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::Supertonic3MultiArray {

// Throw Supertonic3Error(invalidTensorShape) at "makeFloat32" / "makeInt32" when the values
// do not fill the shape exactly.
platform::MultiArray makeFloat32(const std::vector<float>& values, const std::vector<std::int64_t>& shape);
platform::MultiArray makeInt32(const std::vector<std::int32_t>& values,
                               const std::vector<std::int64_t>& shape);
std::vector<float> extractFloats(const platform::MultiArray& array);

}  // namespace rivulet::Supertonic3MultiArray
