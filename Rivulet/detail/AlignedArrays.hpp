// The decoder's buffers: new zeroed float or integer arrays for per-call and per-state use.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

// A new zero-filled array of `shape` and `type`. Throws std::bad_alloc (or the
// allocator's error) when memory runs out.
platform::MultiArray alignedArray(const std::vector<std::int64_t>& shape, platform::MultiArrayDataType type);

}  // namespace rivulet::detail
