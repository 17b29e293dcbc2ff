// Shapes in the textual forms the recognizer's error messages use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rivulet::detail {

// "[1, 1024, 188]".
std::string shapeList(const std::vector<std::int64_t>& shape);
// "1x1x640".
std::string shapeSizes(const std::vector<std::int64_t>& shape);

}  // namespace rivulet::detail
