// Aligned arrays for a component's model calls, with a pool of named reusable arrays so
// that per-chunk inference allocates nothing after the first chunk.
//
// Thread-safe: the pool operations are serialized by one mutex (held across allocation).
// A pooled array is shared: every caller of a key gets the same storage, and what it holds
// is whatever its last user left; coordinating writes is the callers' business.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class ANEMemoryOptimizer {
 public:
  static constexpr int aneAlignment = ANEMemoryUtils::aneAlignment;
  static constexpr int aneTileSize = ANEMemoryUtils::aneTileSize;

  ANEMemoryOptimizer() = default;
  ANEMemoryOptimizer(const ANEMemoryOptimizer&) = delete;
  ANEMemoryOptimizer& operator=(const ANEMemoryOptimizer&) = delete;

  // A new zeroed aligned array. Throws ArrayError(memoryAllocationFailed).
  platform::MultiArray createAlignedArray(const std::vector<std::int64_t>& shape,
                                          platform::MultiArrayDataType type);

  // The array pooled under `key` when its shape and type match, else a new zeroed one that
  // replaces it. Throws ArrayError(memoryAllocationFailed); the pool is then unchanged.
  platform::MultiArray getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                       platform::MultiArrayDataType type);
  // Stores a new zeroed array under `key`, replacing any. Same failure as above.
  void initializePooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                              platform::MultiArrayDataType type);
  void clearBufferPool();

  // Writes the first n = min(elements − offset, source size) values to the destination's
  // logical elements offset … offset + n − 1 (through its strides), and with `pad` zeroes
  // the elements after them. Does nothing for a destination that is not 32-bit float or
  // an offset past its end.
  void optimizedCopy(std::span<const float> source, platform::MultiArray& destination, std::int64_t offset,
                     bool pad) const;

  // A view of `shape` (stride rule) starting `offset` elements into the source's storage.
  // Throws ArrayError(invalidArrayBounds) when it would reach past the source or into
  // its padding.
  platform::MultiArray createZeroCopyView(const platform::MultiArray& source,
                                          const std::vector<std::int64_t>& shape, std::int64_t offset) const;

 private:
  platform::Mutex bufferLock_;
  std::map<std::string, platform::MultiArray> bufferPool_ QUEDRA_GUARDED_BY(bufferLock_);
};

}  // namespace rivulet
