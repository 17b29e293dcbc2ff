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
  });
}

}  // namespace platform::detail
