/*
 * Implements a typed array over memory that it allocates, borrows or shares with another array,
 * described by a shape and by strides counted in elements. Single elements are reached by turning
 * a row-major index into a storage offset; fill and copyElements walk whole rows through
 * forEachRow instead. The element type is known only at run time, so withElementType picks the
 * typed code for each access. Shapes and strides are checked on construction, which the later
 * offset arithmetic relies on.
 */
#include "platform/ml/MultiArray.hpp"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ml/ModelError.hpp"
#include "platform/ml/detail/ElementTypes.hpp"

namespace platform {
namespace {

[[noreturn]] void tooLarge(const std::vector<std::int64_t>& shape) {
  std::string text;
  for (const std::int64_t dimension : shape) text += (text.empty() ? "" : ", ") + std::to_string(dimension);
  throw ModelError(ModelError::Kind::invalidInput,
                   "The array shape [" + text + "] holds more elements than memory can address");
}

// Sizes come from model files: a product past 64 bits must not wrap into a small count.
std::int64_t multiply(std::int64_t a, std::int64_t b, const std::vector<std::int64_t>& shape) {
  // The builtin returns true when the exact product does not fit, so a wrapped value is never
  // returned.
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) tooLarge(shape);
  return product;
}

void checkShape(const std::vector<std::int64_t>& shape) {
  for (const std::int64_t dimension : shape) {
    if (dimension < 0) throw std::invalid_argument("MultiArray dimension below zero");
  }
}

// Calls visit(sourceOffset, destinationOffset, length, sourceStep, destinationStep) for
// every innermost row of `shape`, walking both layouts in row-major order.
template <typename Visit>
void forEachRow(const std::vector<std::int64_t>& shape, const std::vector<std::int64_t>& a,
                const std::vector<std::int64_t>& b, Visit visit) {
  const std::size_t rank = shape.size();
  // Rank 0 is a scalar: one element, visited as a row of length 1.
  if (rank == 0) {
    visit(0, 0, 1, 0, 0);
    return;
  }
  // The loop below visits before it tests for the end, so an empty array has to leave here.
  for (const std::int64_t dimension : shape) {
    if (dimension == 0) return;
  }
  // Only the outer dimensions are counted. For rank 1 this is empty, and the loop ends after its
  // single row.
  std::vector<std::int64_t> index(rank - 1, 0);
  std::int64_t offsetA = 0;
  std::int64_t offsetB = 0;
  while (true) {
    visit(offsetA, offsetB, shape[rank - 1], a[rank - 1], b[rank - 1]);
    // Advance the outer indices like an odometer, the last outer dimension fastest.
    bool advanced = false;
    for (std::size_t k = rank - 1; k-- > 0;) {
      if (++index[k] < shape[k]) {
        offsetA += a[k];
        offsetB += b[k];
        advanced = true;
        break;
      }
      // The dimension has run out: step back to its start and carry into the next one outward. For
      // shape [2, 3, 4] with strides [12, 4, 1] the rows start at 0, 4 and 8; then 8 goes back to
      // 0 and the first dimension adds 12.
      offsetA -= a[k] * (shape[k] - 1);
      offsetB -= b[k] * (shape[k] - 1);
      index[k] = 0;
    }
    if (!advanced) return;
  }
}

}  // namespace

// One dimension of size 0 makes it empty; an empty shape would count as one element.
MultiArray::MultiArray() : shape_{0}, strides_{1} {}

MultiArray::MultiArray(std::vector<std::int64_t> shape, MultiArrayDataType type)
    : shape_(std::move(shape)), type_(type) {
  checkShape(shape_);
  strides_ = denseStrides(shape_);
  std::size_t bytes = 0;
  // The count may fit where the bytes do not. The bound is that of ptrdiff_t, so that pointer
  // differences within the block can be represented.
  if (__builtin_mul_overflow(static_cast<std::size_t>(count()), elementSize(type), &bytes) ||
      bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    tooLarge(shape_);
  }
  // The memory starts zeroed. An empty array still asks for one byte, because calloc may answer a
  // request for none with null, which the next line takes as a failure.
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (!memory) throw std::bad_alloc();
  storage_ = std::shared_ptr<void>(memory, std::free);
  data_ = memory;
}

// Wraps memory the caller supplies. A stride of 0 is allowed and repeats the same element along
// that dimension. If a check throws, the deallocator has not been attached yet, so the memory
// remains the caller's to release.
MultiArray::MultiArray(void* data, std::vector<std::int64_t> shape, MultiArrayDataType type,
                       std::vector<std::int64_t> strides, Deallocator deallocator)
    : data_(data), shape_(std::move(shape)), strides_(std::move(strides)), type_(type) {
  checkShape(shape_);
  if (strides_.size() != shape_.size())
    throw std::invalid_argument("MultiArray strides and shape differ in rank");
  for (const std::int64_t stride : strides_) {
    if (stride < 0) throw std::invalid_argument("MultiArray stride below zero");
  }
  // Neither the element count nor the reach through the strides may wrap.
  static_cast<void>(count());
  static_cast<void>(storageExtent());
  if (deallocator) {
    storage_ =
        std::shared_ptr<void>(data, [release = std::move(deallocator)](void* memory) { release(memory); });
  } else {
    // Without a deallocator nothing is freed here, and the caller must keep the memory alive as
    // long as the array and its views are used.
    storage_ = std::shared_ptr<void>(data, [](void*) {});
  }
}

// `data` must point into this array's memory, since that is the block the view keeps alive. The
// view has this array's element type, and its shape and strides pass the constructor's checks.
MultiArray MultiArray::viewAt(void* data, std::vector<std::int64_t> shape,
                              std::vector<std::int64_t> strides) const {
  MultiArray view(data, std::move(shape), type_, std::move(strides));
  view.storage_ = std::shared_ptr<void>(storage_, data);  // keeps the owner's memory alive
  return view;
}

// Works from the last dimension outward: [2, 3, 4] gives [12, 4, 1]. A dimension of 0 counts as 1,
// so [2, 0, 4] gives [4, 4, 1] and no stride becomes 0.
std::vector<std::int64_t> MultiArray::denseStrides(const std::vector<std::int64_t>& shape) {
  std::vector<std::int64_t> strides(shape.size(), 1);
  for (std::size_t k = shape.size(); k-- > 1;)
    strides[k - 1] = multiply(strides[k], std::max<std::int64_t>(shape[k], 1), shape);
  return strides;
}

std::int64_t MultiArray::count() const {
  std::int64_t product = 1;
  for (const std::int64_t dimension : shape_) product = multiply(product, dimension, shape_);
  return product;
}

// The number of elements from the first to the last one reachable, gaps included: shape [2, 3]
// with strides [4, 1] reaches 1*4 + 2*1 = 6 and so spans 7, though count() is 6. Strides are not
// negative, so the last index of each dimension lies farthest out.
std::int64_t MultiArray::storageExtent() const {
  std::int64_t last = 0;
  for (std::size_t k = 0; k < shape_.size(); ++k) {
    if (shape_[k] == 0) return 0;
    if (__builtin_add_overflow(last, multiply(shape_[k] - 1, strides_[k], shape_), &last)) tooLarge(shape_);
  }
  return last + 1;
}

bool MultiArray::isContiguous() const {
  const auto dense = denseStrides(shape_);
  for (std::size_t k = 0; k < shape_.size(); ++k) {
    // A dimension of size 1 is never stepped along, so its stride does not matter: [1, 3] with
    // strides [7, 1] is contiguous.
    if (shape_[k] > 1 && strides_[k] != dense[k]) return false;
  }
  return true;
}

void MultiArray::checkType(MultiArrayDataType requested) const {
  if (requested != type_) {
    throw std::logic_error("MultiArray holds " + std::string(dataTypeName(type_)) + ", not " +
                           std::string(dataTypeName(requested)));
  }
}

// Takes the index apart from the last dimension: with shape [2, 3] and strides [4, 1], index 5
// gives 5 % 3 = 2, then 5 / 3 = 1, so 2*1 + 1*4 = 6. A dimension of 0 would divide by zero; value
// and setValue rule that out by checking the index against count() first.
std::int64_t MultiArray::storageOffset(std::int64_t index) const {
  std::int64_t offset = 0;
  for (std::size_t k = shape_.size(); k-- > 0;) {
    offset += (index % shape_[k]) * strides_[k];
    index /= shape_[k];
  }
  return offset;
}

// The rank is checked by an assert alone and the ranges not at all, so the caller must pass one
// index within bounds for each dimension.
std::int64_t MultiArray::storageOffset(std::span<const std::int64_t> indices) const {
  assert(indices.size() == shape_.size());
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < indices.size(); ++k) offset += indices[k] * strides_[k];
  return offset;
}

double MultiArray::value(std::int64_t index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("MultiArray index out of range");
  const std::int64_t offset = storageOffset(index);
  return detail::withElementType(type_, [&](auto tag) {
    using T = decltype(tag);
    return detail::convertElement<double>(static_cast<const T*>(data_)[offset]);
  });
}

std::int64_t MultiArray::linearIndex(std::initializer_list<std::int64_t> indices) const {
  if (indices.size() != shape_.size()) throw std::out_of_range("MultiArray index rank mismatch");
  std::int64_t index = 0;
  std::size_t k = 0;
  for (const std::int64_t i : indices) {
    // Each index is checked against its own dimension, because the total alone would not tell: in
    // shape [2, 3], {0, 5} would give 5, the same place as {1, 2}.
    if (i < 0 || i >= shape_[k]) throw std::out_of_range("MultiArray index out of range");
    index = index * shape_[k++] + i;
  }
  return index;
}

double MultiArray::value(std::initializer_list<std::int64_t> indices) const {
  return value(linearIndex(indices));
}

void MultiArray::setValue(std::int64_t index, double value) {
  if (index < 0 || index >= count()) throw std::out_of_range("MultiArray index out of range");
  const std::int64_t offset = storageOffset(index);
  detail::withElementType(type_, [&](auto tag) {
    using T = decltype(tag);
    static_cast<T*>(data_)[offset] = detail::convertElement<T>(value);
  });
}

void MultiArray::setValue(std::initializer_list<std::int64_t> indices, double value) {
  setValue(linearIndex(indices), value);
}

void MultiArray::fill(double value) {
  detail::withElementType(type_, [&](auto tag) {
    using T = decltype(tag);
    // Converted once, before the walk, as every element gets the same value.
    const T element = detail::convertElement<T>(value);
    T* base = static_cast<T*>(data_);
    // One layout is passed twice, so the visitor ignores the second offset and step. Gaps between
    // rows are left untouched.
    forEachRow(shape_, strides_, strides_,
               [&](std::int64_t offset, std::int64_t, std::int64_t length, std::int64_t step, std::int64_t) {
                 for (std::int64_t i = 0; i < length; ++i) base[offset + i * step] = element;
               });
  });
}

// The result owns dense memory of its own, even when this array is a view with gaps.
MultiArray MultiArray::copy(MultiArrayDataType type) const {
  MultiArray result(shape_, type);
  copyElements(*this, result);
  return result;
}

// The shapes must be equal, while element types and strides may differ. The two nested calls
// select the loop for the pair of types once, outside the walk over the rows.
void copyElements(const MultiArray& source, MultiArray& destination) {
  if (source.shape() != destination.shape()) throw std::invalid_argument("copyElements: shapes differ");
  detail::withElementType(source.dataType(), [&](auto sourceTag) {
    using From = decltype(sourceTag);
    detail::withElementType(destination.dataType(), [&](auto destinationTag) {
      using To = decltype(destinationTag);
      const From* in = static_cast<const From*>(source.dataPointer());
      To* out = static_cast<To*>(destination.dataPointer());
      forEachRow(source.shape(), source.strides(), destination.strides(),
                 [&](std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t fromStep,
                     std::int64_t toStep) {
                   if constexpr (std::is_same_v<From, To>) {
                     // Both rows are unbroken runs of the same type, so their bytes can be copied
                     // at once. memcpy requires that source and destination do not overlap.
                     if (fromStep == 1 && toStep == 1) {
                       std::memcpy(out + to, in + from, static_cast<std::size_t>(length) * sizeof(To));
                       return;
                     }
                   }
                   for (std::int64_t i = 0; i < length; ++i) {
                     out[to + i * toStep] = detail::convertElement<To>(in[from + i * fromStep]);
                   }
                 });
    });
  });
}

}  // namespace platform
