// Flat host arrays to and from model arrays for the StyleTTS2 stages. Reading walks the
// logical elements in row-major order through the array's strides, so a padded or
// transposed output is read as its values, not as its storage. Stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::StyleTTS2MultiArray {

// Dense arrays of `shape` holding `values` in order. Throws StyleTTS2Error(invalidTensorShape)
// when the shape's element count differs from the number of values (an empty shape holds one).
platform::MultiArray makeFloat32(const std::vector<float>& values, const std::vector<std::int64_t>& shape);
platform::MultiArray makeInt32(const std::vector<std::int32_t>& values,
                               const std::vector<std::int64_t>& shape);

// Every logical element as a float, from float16, float32, float64 or any integer type.
std::vector<float> extractFloats(const platform::MultiArray& array);

std::vector<std::int64_t> shape(const platform::MultiArray& array);
// "[1, 2, 3]"
std::string describeShape(const std::vector<std::int64_t>& shape);

}  // namespace rivulet::StyleTTS2MultiArray
