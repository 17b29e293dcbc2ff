// Memory helpers under the models' multi-arrays: 64-byte aligned blocks whose innermost
// row is padded to a multiple of 16 elements, views that share another array's memory,
// copies between layouts and half-precision conversion. Every helper addresses arrays
// through their strides, so row padding is never read as data. Stateless; safe from any
// thread (the arrays themselves are the caller's to coordinate).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

namespace ANEMemoryUtils {

constexpr int aneAlignment = 64;  // bytes: block alignment and size granularity
constexpr int aneTileSize = 16;   // elements: the innermost row is padded to a multiple

class ANEMemoryError : public Error {
 public:
  enum class Code { allocationFailed, invalidShape, unsupportedDataType };
  explicit ANEMemoryError(Code code);
  Code code() const noexcept { return code_; }

 private:
  Code code_;
};

// Innermost stride 1; the next one the last dimension rounded up to a multiple of 16;
// each earlier one the product of the next stride and dimension. [2, 3, 20] → [96, 32, 1].
std::vector<std::int64_t> calculateOptimalStrides(const std::vector<std::int64_t>& shape);

// Bytes per element.
std::size_t getElementSize(platform::MultiArrayDataType type);

// A new array over one 64-byte aligned block of strides[0] × shape[0] elements, rounded up
// to a multiple of 64 bytes and at least 64 bytes, zeroed when asked. The array frees the
// block. Throws ANEMemoryError(allocationFailed).
platform::MultiArray createAlignedArray(const std::vector<std::int64_t>& shape,
                                        platform::MultiArrayDataType type, bool zeroClear);

// A view of `shape` (with `strides`, or the stride rule's) starting `offset` elements into
// the source's storage, sharing its memory. Every element the view reaches must be an
// element of the source, not padding or beyond: else ANEMemoryError(invalidShape).
platform::MultiArray createZeroCopyView(
    const platform::MultiArray& source, std::int64_t offset, const std::vector<std::int64_t>& shape,
    const std::optional<std::vector<std::int64_t>>& strides = std::nullopt);

// Copies every element between two arrays of equal shape and type whose layouts may
// differ. Throws ANEMemoryError: invalidShape for other shapes or an innermost stride other
// than 1, unsupportedDataType for other types. A rank-0 source copies nothing.
void strideAwareCopy(const platform::MultiArray& source, platform::MultiArray& destination);

// A new aligned half-precision array with the values of a 32-bit float array. Throws
// ANEMemoryError(unsupportedDataType) for another type, allocation errors.
platform::MultiArray convertToFloat16(const platform::MultiArray& source);

}  // namespace ANEMemoryUtils

}  // namespace rivulet
