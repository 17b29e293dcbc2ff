// What our kernels share of the matrix library under libtorch (oneDNN): its processor
// engine, kernels that take their scratch memory from each call, and the kernels built,
// kept by shape.
#pragma once

#include <dnnl.hpp>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform::detail {

dnnl::engine& cpuEngine();

// `attributes` with the scratch memory handed in at each call. The library's own scratch
// memory is shared by the calls of a kernel: two calls at once on different threads (the
// live preview and the final transcription) would write into each other's.
dnnl::primitive_attr withCallScratchpad(dnnl::primitive_attr attributes = {});

// A built kernel and the scratch memory a call of it needs.
struct Kernel {
  dnnl::primitive primitive;
  dnnl::memory::desc scratchpad;

  // The `Primitive` (a matrix product, a reorder) of a description whose attributes came
  // from `withCallScratchpad`.
  template <typename Primitive>
  static Kernel of(const typename Primitive::primitive_desc& description) {
    return {Primitive(description), description.scratchpad_desc()};
  }

  // Runs on `arguments` with scratch memory of its own, and waits for the end.
  void run(std::unordered_map<int, dnnl::memory> arguments) const;
  // Runs on `arguments` in `stream`, with the scratch memory at `scratch` (scratchpad's size,
  // aligned to 64 bytes), and waits for the end: for calls on operator threads, whose scratch
  // memory the calling thread made beforehand.
  void run(std::unordered_map<int, dnnl::memory> arguments, dnnl::stream& stream, void* scratch) const;
};

// The operator thread count of the calling thread, which a kernel built now is made for.
int callingThreadCount();

// Kernels built so far, by shape and thread count, the least recently used dropped beyond
// `capacity`: every window length gives new shapes, each some generated code. Thread-safe.
template <typename Shape, typename Kernel>
class KernelCache {
 public:
  explicit KernelCache(std::size_t capacity = 256) : capacity_(capacity) {}

  // The kernel for `shape` on the calling thread's thread count, built with `Kernel(shape)`
  // the first time.
  std::shared_ptr<const Kernel> get(const Shape& shape) {
    const Key key{shape, callingThreadCount()};
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(key); found != entries_.end()) {
      order_.splice(order_.begin(), order_, found->second.used);
      return found->second.kernel;
    }
    auto kernel = std::make_shared<const Kernel>(shape);
    order_.push_front(key);
    entries_.emplace(key, Entry{kernel, order_.begin()});
    if (entries_.size() > capacity_) {
      entries_.erase(order_.back());
      order_.pop_back();
    }
    return kernel;
  }

 private:
  using Key = std::pair<Shape, int>;
  struct Entry {
    std::shared_ptr<const Kernel> kernel;
    typename std::list<Key>::iterator used;
  };
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<Key> order_;  // most recently used first
  std::map<Key, Entry> entries_;
};

}  // namespace platform::detail
