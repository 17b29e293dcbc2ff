/*
 * Puts a named pool and a stride-aware float copy on top of ANEMemoryUtils, turning its errors
 * into ArrayError. Pool misses and explicit initialization both allocate through
 * createAlignedArray while bufferLock_ is held. The copy and view methods don't touch the pool and
 * take no lock.
 */
#include "Rivulet/ml/ANEMemoryOptimizer.hpp"

#include <algorithm>

#include "Rivulet/ml/ArrayError.hpp"

namespace rivulet {

using platform::MultiArray;
using platform::MultiArrayDataType;

MultiArray ANEMemoryOptimizer::createAlignedArray(const std::vector<std::int64_t>& shape,
                                                  MultiArrayDataType type) {
  try {
    // The last argument asks for zeroed memory; any std::exception from below, whatever its cause,
    // surfaces as memoryAllocationFailed.
    return ANEMemoryUtils::createAlignedArray(shape, type, true);
  } catch (const std::exception&) {
    throw ArrayError::memoryAllocationFailed();
  }
}

MultiArray ANEMemoryOptimizer::getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                               MultiArrayDataType type) {
  platform::MutexLock lock(bufferLock_);
  // Shapes must match exactly: {1, 80} does not satisfy a request for {80, 1}, though both hold 80
  // elements.
  if (const auto found = bufferPool_.find(key);
      found != bufferPool_.end() && found->second.shape() == shape && found->second.dataType() == type) {
    return found->second;
  }
  // Allocating before touching the map leaves the old entry in place on a throw, and holding the
  // lock stops two callers from each creating an array for one key.
  MultiArray array = createAlignedArray(shape, type);
  bufferPool_.insert_or_assign(key, array);
  return array;
}

void ANEMemoryOptimizer::initializePooledBuffer(const std::string& key,
                                                const std::vector<std::int64_t>& shape,
                                                MultiArrayDataType type) {
  platform::MutexLock lock(bufferLock_);
  bufferPool_.insert_or_assign(key, createAlignedArray(shape, type));
}

void ANEMemoryOptimizer::clearBufferPool() {
  platform::MutexLock lock(bufferLock_);
  bufferPool_.clear();
}

void ANEMemoryOptimizer::optimizedCopy(std::span<const float> source, MultiArray& destination,
                                       std::int64_t offset, bool pad) const {
  if (destination.dataType() != MultiArrayDataType::float32) return;
  const std::int64_t count = destination.count();
  // An offset equal to the count passes and gives n = 0, so nothing is written.
  if (offset < 0 || offset > count) return;
  // With 10 elements, offset 2 and 3 source values, n is 3: elements 2 to 4 are copied, padding
  // zeroes 5 to 9, and 0 and 1 stay as they were.
  const std::int64_t n = std::min(count - offset, static_cast<std::int64_t>(source.size()));
  float* data = destination.data<float>();
  // Here logical and storage positions coincide, so whole ranges can be written at once.
  if (destination.isContiguous()) {
    std::copy(source.begin(), source.begin() + n, data + offset);
    if (pad) std::fill(data + offset + n, data + count, 0.0f);
    return;
  }
  // Padded rows: place every value at its logical element.
  for (std::int64_t i = 0; i < n; ++i) data[destination.storageOffset(offset + i)] = source[i];
  if (pad) {
    for (std::int64_t i = offset + n; i < count; ++i) data[destination.storageOffset(i)] = 0.0f;
  }
}

MultiArray ANEMemoryOptimizer::createZeroCopyView(const MultiArray& source,
                                                  const std::vector<std::int64_t>& shape,
                                                  std::int64_t offset) const {
  try {
    // The utility takes the offset before the shape, the reverse of this method; only its own
    // error type is translated, others pass through.
    return ANEMemoryUtils::createZeroCopyView(source, offset, shape);
  } catch (const ANEMemoryUtils::ANEMemoryError&) {
    throw ArrayError::invalidArrayBounds();
  }
}

}  // namespace rivulet
