#include "platform/ml/detail/LargeBufferReuse.hpp"

#include <malloc.h>

#include <mutex>

namespace platform::detail {
namespace {

// Free memory at the heap's top kept for the next call: above a call's working set.
constexpr int kKeptTop = 1 << 30;

}  // namespace

void reuseLargeBuffers() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_MAX, 0);  // the mapping threshold cannot go above 32 MB, so no mappings at all
    ::mallopt(M_TRIM_THRESHOLD, kKeptTop);
    // Every thread in the one heap. A thread with a heap of its own (the C library's
    // default) takes a buffer near 64 MB from a region mapped for it alone and unmapped as
    // soon as the buffer is freed, whatever the settings above; the long-audio driver's
    // workers are such threads.
    ::mallopt(M_ARENA_MAX, 1);
  });
}

}  // namespace platform::detail
