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

// The bytes of freed tensors kept for the next ones.
std::size_t keptTensorBytes();

}  // namespace platform::detail
