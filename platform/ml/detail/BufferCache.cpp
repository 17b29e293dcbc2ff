#include "platform/ml/detail/BufferCache.hpp"

#include <cstdlib>
#include <new>
#include <vector>

namespace platform::detail {
namespace {

// The header before each block holds its size; it keeps the block aligned.
constexpr std::size_t kHeader = BufferCache::kAlignment;
// Kept blocks' sizes are multiples of this, so sizes that differ a little share blocks.
constexpr std::size_t kGrain = std::size_t{64} << 10;
// A kept block serves a request down to half its size: a shorter window's buffers, since
// the encoder computes only the frames a recording fills (a 10 s dictation's buffers are two
// thirds of a 15 s window's). With a quarter, every dictation of a length not seen before
// faulted in its buffers afresh, some 8 MB per second of audio, and took twice as long
// for it. Not less than half: tensors that live long (a model's weights made while it
// loads) would hold on to too much.
constexpr std::size_t kSlack = 1;

std::size_t& sizeOf(void* block) {
  return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader);
}

void freeBlock(void* block) { std::free(static_cast<char*>(block) - kHeader); }

}  // namespace

BufferCache::BufferCache(std::size_t capacity) : capacity_(capacity) {}

BufferCache::~BufferCache() { trim(); }

void* BufferCache::allocate(std::size_t bytes) {
  std::size_t size = bytes;
  if (bytes >= kSmallestKept) {
    size = (bytes + kGrain - 1) / kGrain * kGrain;
    const MutexLock lock(mutex_);
    const auto found = blocks_.lower_bound(size);
    if (found != blocks_.end() && found->first - size <= size / kSlack) {
      void* block = found->second;
      kept_ -= found->first;
      blocks_.erase(found);
      return block;
    }
  }
  void* memory = nullptr;
  if (::posix_memalign(&memory, kAlignment, kHeader + (size == 0 ? 1 : size)) != 0) throw std::bad_alloc();
  void* block = static_cast<char*>(memory) + kHeader;
  sizeOf(block) = size;
  return block;
}

void BufferCache::release(void* block) {
  if (!block) return;
  const std::size_t size = sizeOf(block);
  if (size >= kSmallestKept) {
    const MutexLock lock(mutex_);
    if (pauses_ == 0 && kept_ + size <= capacity_) {
      blocks_.emplace(size, block);
      kept_ += size;
      return;
    }
  }
  freeBlock(block);
}

void BufferCache::trim() {
  std::vector<void*> freed;
  {
    const MutexLock lock(mutex_);
    for (const auto& [size, block] : blocks_) freed.push_back(block);
    blocks_.clear();
    kept_ = 0;
  }
  for (void* block : freed) freeBlock(block);
}

void BufferCache::pauseKeeping() {
  {
    const MutexLock lock(mutex_);
    ++pauses_;
  }
  trim();
}

void BufferCache::resumeKeeping() {
  const MutexLock lock(mutex_);
  --pauses_;
}

std::size_t BufferCache::keptBytes() const {
  const MutexLock lock(mutex_);
  return kept_;
}

}  // namespace platform::detail
