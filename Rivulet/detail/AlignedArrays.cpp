/*
 * Creates the decoder's arrays through the platform's MultiArray constructor, returning each by
 * value.
 */
#include "Rivulet/detail/AlignedArrays.hpp"

namespace rivulet::detail {

platform::MultiArray alignedArray(const std::vector<std::int64_t>& shape, platform::MultiArrayDataType type) {
  return platform::MultiArray(shape, type);
}

}  // namespace rivulet::detail
