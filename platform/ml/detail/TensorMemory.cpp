#include "platform/ml/detail/TensorMemory.hpp"

#include <c10/core/CPUAllocator.h>

#include <mutex>

#include "platform/ml/detail/BufferCache.hpp"

namespace platform::detail {
namespace {

// Freed blocks kept at most: above the working set of several encoder calls at once.
constexpr std::size_t kKeptAtMost = std::size_t{1} << 30;

// Never destroyed: tensors can outlive every other static object.
BufferCache& cache() {
  static auto* const blocks = new BufferCache(kKeptAtMost);
  return *blocks;
}

void release(void* block) { cache().release(block); }

class CachingAllocator final : public c10::Allocator {
 public:
  c10::DataPtr allocate(std::size_t bytes) const override {
    void* block = cache().allocate(bytes);
    return {block, block, &release, c10::Device(c10::DeviceType::CPU)};
  }
  c10::DeleterFnPtr raw_deleter() const override { return &release; }
};

}  // namespace

void keepTensorMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    static auto* const allocator = new CachingAllocator;  // never destroyed, like the cache
    c10::SetCPUAllocator(allocator);
  });
}

void trimTensorMemory() { cache().trim(); }

TensorMemoryUnkept::TensorMemoryUnkept() { cache().pauseKeeping(); }

TensorMemoryUnkept::~TensorMemoryUnkept() { cache().resumeKeeping(); }

std::size_t keptTensorBytes() { return cache().keptBytes(); }

}  // namespace platform::detail
