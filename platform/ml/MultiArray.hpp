// A multi-dimensional array of one element type with shape and strides (in elements),
// over storage that it shares with every copy of the handle.
//
// Copying a MultiArray copies the handle, not the elements: all copies (and views made
// from them) see the same memory, which is released when the last of them goes. Element
// access by a linear index walks the logical elements in row-major order through the
// strides, so padded rows are never read as data. Thread-compatible: concurrent reads
// are safe; writers need outside coordination.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/ml/Float16.hpp"
#include "platform/ml/MultiArrayDataType.hpp"

namespace platform {

class MultiArray {
 public:
  using Deallocator = std::function<void(void* data)>;

  // An empty array: shape [0], no storage.
  MultiArray();

  // New zeroed storage with dense row-major strides. Throws std::invalid_argument for a negative
  // dimension, ModelError when the size passes 64 bits, std::bad_alloc when memory runs out.
  MultiArray(std::vector<std::int64_t> shape, MultiArrayDataType type);

  // Over caller-owned memory laid out by `strides` (non-negative, one per dimension).
  // `deallocator`, when given, runs on `data` once the last handle is gone; without one the
  // caller keeps ownership and must keep the memory alive as long as any handle.
  // Throws std::invalid_argument when shape and strides disagree in length or sign.
  MultiArray(void* data, std::vector<std::int64_t> shape, MultiArrayDataType type,
             std::vector<std::int64_t> strides, Deallocator deallocator = {});

  // Another shape and strides over this array's storage, starting `data` (which must lie
  // inside it); shares the storage's lifetime. The caller checks that the view stays in
  // bounds (see storageExtent).
  MultiArray viewAt(void* data, std::vector<std::int64_t> shape, std::vector<std::int64_t> strides) const;

  // Dense row-major strides for `shape`.
  static std::vector<std::int64_t> denseStrides(const std::vector<std::int64_t>& shape);

  const std::vector<std::int64_t>& shape() const { return shape_; }
  const std::vector<std::int64_t>& strides() const { return strides_; }
  MultiArrayDataType dataType() const { return type_; }
  std::size_t rank() const { return shape_.size(); }
  // Number of logical elements: the product of the shape (1 for rank 0); never wraps.
  std::int64_t count() const;
  // Elements from the first to one past the last reachable one through the strides
  // (0 when a dimension is 0): how much storage the layout needs.
  std::int64_t storageExtent() const;
  // True when the strides are dense row-major (no padding, no reordering).
  bool isContiguous() const;

  void* dataPointer() const { return data_; }
  // The storage as `T` (Float16 for float16). Throws std::logic_error for the wrong type.
  template <typename T>
  T* data() const {
    checkType(typeOf<T>());
    return static_cast<T*>(data_);
  }

  // Storage offset (in elements) of the logical element at row-major `index`, or at the
  // given per-dimension indices. No bounds check beyond a debug assertion.
  std::int64_t storageOffset(std::int64_t index) const;
  std::int64_t storageOffset(std::span<const std::int64_t> indices) const;

  // The element at row-major `index` as a double; throws std::out_of_range.
  double value(std::int64_t index) const;
  double value(std::initializer_list<std::int64_t> indices) const;
  // Stores `value` converted to the element type (integers truncate toward zero).
  void setValue(std::int64_t index, double value);
  void setValue(std::initializer_list<std::int64_t> indices, double value);

  // Sets every logical element to `value` (padding untouched).
  void fill(double value);

  // A dense row-major copy in `type` (default: the same type).
  MultiArray copy() const { return copy(type_); }
  MultiArray copy(MultiArrayDataType type) const;

  // True when both handles share one storage start (the same array or a copy of it).
  bool isSameStorage(const MultiArray& other) const { return data_ == other.data_; }

 private:
  template <typename T>
  static constexpr MultiArrayDataType typeOf();
  void checkType(MultiArrayDataType requested) const;
  // The row-major index of per-dimension indices; throws std::out_of_range.
  std::int64_t linearIndex(std::initializer_list<std::int64_t> indices) const;

  std::shared_ptr<void> storage_;
  void* data_ = nullptr;
  std::vector<std::int64_t> shape_;
  std::vector<std::int64_t> strides_;
  MultiArrayDataType type_ = MultiArrayDataType::float32;
};

template <typename T>
constexpr MultiArrayDataType MultiArray::typeOf() {
  if constexpr (std::is_same_v<T, Float16>)
    return MultiArrayDataType::float16;
  else if constexpr (std::is_same_v<T, float>)
    return MultiArrayDataType::float32;
  else if constexpr (std::is_same_v<T, double>)
    return MultiArrayDataType::float64;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return MultiArrayDataType::int32;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return MultiArrayDataType::int64;
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return MultiArrayDataType::int8;
  else
    static_assert(sizeof(T) == 0, "not a multi-array element type");
}

// Copies every logical element of `source` into the element with the same indices of
// `destination`, converting the type, each array addressed through its own strides.
// Throws std::invalid_argument when the shapes differ.
void copyElements(const MultiArray& source, MultiArray& destination);

}  // namespace platform
