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
    // Every thread in the one heap. A thread of its own heap (the C library's default) takes
    // a buffer above 32 MB from a region mapped for it alone, unmapped as soon as the buffer
    // is freed, whatever the settings above: a 60 s recording's windows decoded side by side
    // paid 60,000 page faults a run (a quarter of its processor time).
    ::mallopt(M_ARENA_MAX, 1);
  });
}

}  // namespace platform::detail
