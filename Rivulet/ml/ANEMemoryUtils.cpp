/*
 * Allocates aligned arrays whose rows are padded to a tile multiple, and makes views and copies
 * that respect that padding. calculateOptimalStrides sets the layout used by new arrays and by
 * views given no strides. A view is created only after viewStaysInside has walked its rows against
 * a SourceRows description of the source, so it can't expose padding as data. Failures are thrown
 * as ANEMemoryError with a code.
 */
#include "Rivulet/ml/ANEMemoryUtils.hpp"

#include <cstdlib>
#include <cstring>

namespace rivulet {

using platform::MultiArray;
using platform::MultiArrayDataType;

namespace {

const char* describe(ANEMemoryUtils::ANEMemoryError::Code code) {
  switch (code) {
    case ANEMemoryUtils::ANEMemoryError::Code::allocationFailed:
      return "Aligned array allocation failed";
    case ANEMemoryUtils::ANEMemoryError::Code::invalidShape:
      return "Invalid shape for the array's memory";
    case ANEMemoryUtils::ANEMemoryError::Code::unsupportedDataType:
      return "Unsupported array data type";
  }
  return "";
}

// Where a storage position falls in a row-major source with padded rows: its position in
// its row, or nullopt for padding and positions outside.
class SourceRows {
 public:
  // Checks the layout from the innermost dimension outwards and records the verdict in valid_
  // instead of throwing. Shape {2, 3, 5} with strides {48, 16, 1} passes: 16 clears the row of 5,
  // and 48 clears 3 * 16. With an outer stride of 40, blocks would overlap and it fails.
  explicit SourceRows(const MultiArray& source) : shape_(source.shape()), strides_(source.strides()) {
    const std::size_t rank = shape_.size();
    if (rank == 0) return;
    rowLength_ = shape_[rank - 1];
    // A dimension of size 1 is never stepped along, so its stride is not held against the layout.
    std::int64_t inner = shape_[rank - 1] > 1 ? strides_[rank - 1] : 1;
    if (inner != 1) valid_ = false;
    std::int64_t span = rowLength_;  // storage one step of the next outer dimension must clear
    for (std::size_t k = rank - 1; k-- > 0;) {
      if (shape_[k] <= 1) continue;
      if (strides_[k] < span) valid_ = false;
      span = strides_[k] * shape_[k];
    }
  }

  bool layoutSupported() const { return valid_; }
  std::int64_t rowLength() const { return rowLength_; }

  // Peels off one outer index at a time, leaving the place within the row. With shape {2, 3, 5}
  // and strides {48, 16, 1}, position 68 leaves 20, then 4, which is inside the row; position 70
  // ends at 6, which is padding. Meaningful only when layoutSupported() is true.
  std::optional<std::int64_t> positionInRow(std::int64_t position) const {
    if (position < 0) return std::nullopt;
    const std::size_t rank = shape_.size();
    for (std::size_t k = 0; k + 1 < rank; ++k) {
      if (shape_[k] <= 1) continue;
      const std::int64_t index = position / strides_[k];
      if (index >= shape_[k]) return std::nullopt;
      position -= index * strides_[k];
    }
    if (position >= rowLength_) return std::nullopt;
    return position;
  }

 private:
  std::vector<std::int64_t> shape_;
  std::vector<std::int64_t> strides_;
  std::int64_t rowLength_ = 1;
  bool valid_ = true;
};

// True when every element a view of `shape`/`strides` at storage `offset` reaches is an
// element (not padding) of `source`, whose layout must be row-major with at most padded
// rows.
bool viewStaysInside(const MultiArray& source, std::int64_t offset, const std::vector<std::int64_t>& shape,
                     const std::vector<std::int64_t>& strides);

}  // namespace

namespace ANEMemoryUtils {

ANEMemoryError::ANEMemoryError(Code code) : Error(describe(code)), code_(code) {}

std::vector<std::int64_t> calculateOptimalStrides(const std::vector<std::int64_t>& shape) {
  std::vector<std::int64_t> strides(shape.size(), 1);
  if (shape.size() < 2) return strides;
  const std::int64_t row = shape.back();
  // Rounds the row up to a whole number of tiles; outer strides then build on the padded row. If
  // the tile were 4, shape {2, 3, 5} would get strides {24, 8, 1}. A one-dimensional array returns
  // earlier and gets no padding.
  strides[shape.size() - 2] = (row + aneTileSize - 1) / aneTileSize * aneTileSize;
  for (std::size_t k = shape.size() - 2; k-- > 0;) strides[k] = strides[k + 1] * shape[k + 1];
  return strides;
}

std::size_t getElementSize(MultiArrayDataType type) { return platform::elementSize(type); }

MultiArray createAlignedArray(const std::vector<std::int64_t>& shape, MultiArrayDataType type,
                              bool zeroClear) {
  for (const std::int64_t dimension : shape) {
    if (dimension < 0) throw ANEMemoryError(ANEMemoryError::Code::invalidShape);
  }
  std::vector<std::int64_t> strides = calculateOptimalStrides(shape);
  // Counted in elements and including the padding after the last row, so whole padded rows fit in
  // the block.
  const std::int64_t capacity = shape.empty() ? 0 : strides[0] * shape[0];
  std::size_t bytes = static_cast<std::size_t>(capacity) * getElementSize(type);
  // aligned_alloc expects a size that is a multiple of the alignment; the lower bound of one unit
  // keeps a shape without elements from asking for zero bytes.
  bytes = std::max<std::size_t>((bytes + aneAlignment - 1) / aneAlignment * aneAlignment, aneAlignment);
  void* block = std::aligned_alloc(aneAlignment, bytes);
  if (!block) throw ANEMemoryError(ANEMemoryError::Code::allocationFailed);
  if (zeroClear) std::memset(block, 0, bytes);
  // The array takes over the block, and its deleter uses free(), the counterpart of aligned_alloc.
  return MultiArray(block, shape, type, std::move(strides), [](void* memory) { std::free(memory); });
}

MultiArray createZeroCopyView(const MultiArray& source, std::int64_t offset,
                              const std::vector<std::int64_t>& shape,
                              const std::optional<std::vector<std::int64_t>>& strides) {
  std::vector<std::int64_t> layout = strides.value_or(calculateOptimalStrides(shape));
  // The rank comparison must come first, because viewStaysInside indexes the strides by the
  // shape's dimensions.
  if (layout.size() != shape.size() || !viewStaysInside(source, offset, shape, layout)) {
    throw ANEMemoryError(ANEMemoryError::Code::invalidShape);
  }
  // The offset counts storage elements, padding included, and is scaled to bytes for the pointer
  // arithmetic.
  auto* start = static_cast<std::uint8_t*>(source.dataPointer()) + offset * getElementSize(source.dataType());
  return source.viewAt(start, shape, std::move(layout));
}

void strideAwareCopy(const MultiArray& source, MultiArray& destination) {
  // Must precede the checks below, since back() on the empty strides of a rank-0 array is
  // undefined.
  if (source.rank() == 0) return;
  if (source.dataType() != destination.dataType())
    throw ANEMemoryError(ANEMemoryError::Code::unsupportedDataType);
  if (source.shape() != destination.shape() || source.strides().back() != 1 ||
      destination.strides().back() != 1) {
    throw ANEMemoryError(ANEMemoryError::Code::invalidShape);
  }
  platform::copyElements(source, destination);  // whole rows at a time, padding untouched
}

MultiArray convertToFloat16(const MultiArray& source) {
  if (source.dataType() != MultiArrayDataType::float32) {
    throw ANEMemoryError(ANEMemoryError::Code::unsupportedDataType);
  }
  // Zeroing is skipped because the copy writes each element; the padding of the result therefore
  // holds unspecified values.
  MultiArray half = createAlignedArray(source.shape(), MultiArrayDataType::float16, false);
  platform::copyElements(source, half);  // each array through its own strides
  return half;
}

}  // namespace ANEMemoryUtils

namespace {

// Steps through the view's rows like an odometer, with `index` counting the outer dimensions and
// rowStart following in storage. The cost grows with the number of rows, and with the number of
// elements when the last stride isn't 1.
bool viewStaysInside(const MultiArray& source, std::int64_t offset, const std::vector<std::int64_t>& shape,
                     const std::vector<std::int64_t>& strides) {
  const SourceRows rows(source);
  if (!rows.layoutSupported() || offset < 0) return false;
  for (const std::int64_t dimension : shape) {
    if (dimension < 0) return false;
    if (dimension == 0) return true;  // reaches nothing
  }
  if (shape.empty()) return rows.positionInRow(offset).has_value();

  const std::size_t rank = shape.size();
  const std::int64_t length = shape[rank - 1];
  const std::int64_t step = strides[rank - 1];
  std::vector<std::int64_t> index(rank - 1, 0);
  std::int64_t rowStart = offset;
  while (true) {
    if (step == 1 || length == 1) {
      const auto position = rows.positionInRow(rowStart);
      // A run of consecutive elements needs only its start and end checked: in a source row of 5,
      // a run of 2 from position 3 fits, while a run of 3 would enter the padding.
      if (!position || *position + length > rows.rowLength()) return false;
    } else {
      for (std::int64_t j = 0; j < length; ++j) {
        // Stepped elements may land in different source rows, so each is looked up by itself.
        if (!rows.positionInRow(rowStart + j * step)) return false;
      }
    }
    bool advanced = false;
    for (std::size_t k = rank - 1; k-- > 0;) {
      if (++index[k] < shape[k]) {
        rowStart += strides[k];
        advanced = true;
        break;
      }
      // Undoes the steps made along this dimension before carrying to the next outer one. For
      // shape {2, 3, 4} and strides {48, 16, 1}, the rows start at 0, 16, 32, then 32 is taken
      // back and 48 added, giving 48, 64, 80 (plus the offset).
      rowStart -= strides[k] * (shape[k] - 1);
      index[k] = 0;
    }
    // No dimension could advance, so the rows have all been checked; a one-dimensional view ends
    // here after its single row.
    if (!advanced) return true;
  }
}

}  // namespace
}  // namespace rivulet
