// A float matrix product on the matrix library's kernel for one thread, for products that run
// side by side on the operator threads: one attention head, or one strip of a stem, each.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <dnnl.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {

// `rows` × `inner` by `inner` × `columns`, every operand dense, the right one row by row or,
// when `transposed`, column by column.
struct DenseProductShape {
  std::int64_t rows = 0;
  std::int64_t inner = 0;
  std::int64_t columns = 0;
  bool transposed = false;

  auto operator<=>(const DenseProductShape&) const = default;

  dnnl::memory::desc left() const;
  dnnl::memory::desc right() const;
  dnnl::memory::desc result() const;
};

class OneThreadProduct {
 public:
  explicit OneThreadProduct(const DenseProductShape& shape);

  // The kernel for `shape` (kept by shape), where the library has a blocked one: its plain
  // reference kernel is many times slower than a batched product. Null where it has none.
  static std::shared_ptr<const OneThreadProduct> blocked(const DenseProductShape& shape);

  const DenseProductShape& shape() const { return shape_; }
  // Floats of the scratch memory a call needs, in whole cache lines.
  std::int64_t scratchFloats() const;

  // `x` by `y` into `out` on this thread, with `stream` and `scratch` (scratchFloats, aligned
  // to a cache line) made beforehand.
  void run(const float* x, const float* y, float* out, dnnl::stream& stream, float* scratch) const;
  // The same with a stream and scratch memory of its own.
  void run(const float* x, const float* y, float* out) const;

 private:
  std::unordered_map<int, dnnl::memory> arguments(const float* x, const float* y, float* out) const;

  DenseProductShape shape_;
  dnnl::matmul::primitive_desc description_;
  Kernel kernel_;
  bool blocked_;
};

// `floats` rounded up to whole cache lines.
inline std::int64_t wholeCacheLines(std::int64_t floats) { return (floats + 15) / 16 * 16; }

// Floats of the scratch memory a call of `kernel` needs, in whole cache lines.
inline std::int64_t scratchFloatsOf(const Kernel& kernel) {
  return wholeCacheLines((static_cast<std::int64_t>(kernel.scratchpad.get_size()) + 3) / 4);
}

// What each of `threads` operator threads running one-thread products keeps of its own: a
// stream and `floats` floats of memory (its copies, results and scratch memory), made by the
// calling thread: the operator threads allocate none (each would take a heap of the C
// library's of its own).
class ThreadWorkspaces {
 public:
  ThreadWorkspaces(std::int64_t threads, std::int64_t floats);

  dnnl::stream& stream(std::int64_t thread) { return streams_[thread]; }
  // Aligned to a cache line when `floats` is whole lines.
  float* memory(std::int64_t thread) const { return memory_.data_ptr<float>() + thread * floats_; }

 private:
  std::int64_t floats_;
  std::vector<dnnl::stream> streams_;
  at::Tensor memory_;
};

}  // namespace platform::detail
