// The tensor library's memory for processor tensors, taken from one BufferCache for the
// whole process: a model call's large buffers are the blocks the previous call freed,
// whichever thread makes the call.
#pragma once

#include <cstddef>

namespace platform::detail {

// From the first call on, processor tensors are allocated through the cache. Once per
// process; later calls do nothing. Thread-safe.
void keepTensorMemory();

// Gives the cache's kept blocks back to the C library (after a model load, so the
// memory that loading freed can go with them).
void trimTensorMemory();

// While one lives, freed tensors go back to the C library instead of the cache. A model's
// load frees the stored form of each weight as it makes the packed one; kept, those blocks
// would hold a second copy of the weights (and the C library could not reuse them for the
// next layer's packed form) until the load ends.
class TensorMemoryUnkept {
 public:
  TensorMemoryUnkept();
  ~TensorMemoryUnkept();
  TensorMemoryUnkept(const TensorMemoryUnkept&) = delete;
  TensorMemoryUnkept& operator=(const TensorMemoryUnkept&) = delete;
};

// The bytes of freed tensors kept for the next ones.
std::size_t keptTensorBytes();

}  // namespace platform::detail
