// What our kernels share of the matrix library under libtorch (oneDNN): its processor
// engine, and the kernels it built, kept by shape.
#pragma once

#include <dnnl.hpp>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace platform::detail {

dnnl::engine& cpuEngine();

// Kernels built so far, by shape, the least recently used dropped beyond `capacity`:
// every window length gives new shapes, each some generated code. Thread-safe.
template <typename Shape, typename Kernel>
class KernelCache {
 public:
  explicit KernelCache(std::size_t capacity) : capacity_(capacity) {}

  // The kernel for `shape`, built with `Kernel(shape)` the first time.
  std::shared_ptr<const Kernel> get(const Shape& shape) {
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(shape); found != entries_.end()) {
      order_.splice(order_.begin(), order_, found->second.used);
      return found->second.kernel;
    }
    auto kernel = std::make_shared<const Kernel>(shape);
    order_.push_front(shape);
    entries_.emplace(shape, Entry{kernel, order_.begin()});
    if (entries_.size() > capacity_) {
      entries_.erase(order_.back());
      order_.pop_back();
    }
    return kernel;
  }

 private:
  struct Entry {
    std::shared_ptr<const Kernel> kernel;
    typename std::list<Shape>::iterator used;
  };
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<Shape> order_;  // most recently used first
  std::map<Shape, Entry> entries_;
};

}  // namespace platform::detail
