// Blocks of memory kept for reuse: the tensors of one model call, freed, become the next
// call's without going back to the C library.
//
// A call of a speech encoder allocates and frees the same large buffers every time (the first
// convolution's output of a 15 s window is 49 MB). Memory the C library gets afresh for them
// (a new mapping, or a heap grown again after a trim, on any thread's heap) pays a page fault
// for every 4 KB touched: more time than the arithmetic on those buffers. Blocks from this
// cache were touched before.
//
// Every block carries its size in a header before it, so one function frees any block.
// Blocks under `kSmallestKept` go straight back to the C library, whose own lists serve
// them well. Thread-safe.
#pragma once

#include <cstddef>
#include <map>

#include "platform/core/Mutex.hpp"

namespace platform::detail {

class BufferCache {
 public:
  // Blocks from this size up are kept when freed.
  static constexpr std::size_t kSmallestKept = std::size_t{256} << 10;
  // Every block's start is aligned to this (what the tensor library and its kernels want).
  static constexpr std::size_t kAlignment = 64;

  // At most `capacity` bytes of freed blocks are kept; past that a freed block goes back.
  explicit BufferCache(std::size_t capacity);
  ~BufferCache();
  BufferCache(const BufferCache&) = delete;
  BufferCache& operator=(const BufferCache&) = delete;

  // A block of at least `bytes`: a kept one when one fits (at most twice the size asked
  // for), else a new one. Throws std::bad_alloc.
  void* allocate(std::size_t bytes) QUEDRA_EXCLUDES(mutex_);
  // Keeps `block` (from allocate) for a later allocation, or frees it.
  void release(void* block) QUEDRA_EXCLUDES(mutex_);
  // Frees every kept block.
  void trim() QUEDRA_EXCLUDES(mutex_);
  // Until the matching `resumeKeeping`, frees every kept block and every block released,
  // so the C library can hand that memory out again. Pauses nest.
  void pauseKeeping() QUEDRA_EXCLUDES(mutex_);
  void resumeKeeping() QUEDRA_EXCLUDES(mutex_);

  std::size_t keptBytes() const QUEDRA_EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  const std::size_t capacity_;
  std::size_t kept_ QUEDRA_GUARDED_BY(mutex_) = 0;
  int pauses_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::multimap<std::size_t, void*> blocks_ QUEDRA_GUARDED_BY(mutex_);  // by size
};

}  // namespace platform::detail
