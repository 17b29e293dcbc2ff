// The operands of an attention's products head by head, for kernels that take one head at a
// time on a thread: the heads lie side by side in each frame's row (a layer's queries, keys
// and values come out of one product), so a head's rows are lines of adjacent elements with
// gaps between them, which a thread copies into a buffer of its own where its kernel reads
// them from the cache.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ml/detail/OneThreadProduct.hpp"

namespace platform::detail {

// The heads of one operand as lines of adjacent elements: each head's start, and the step
// from one line (a row, or a column when `byColumns`) to the next.
struct HeadLines {
  const float* data = nullptr;
  std::vector<std::int64_t> starts;
  std::int64_t count = 0;   // lines per head
  std::int64_t length = 0;  // elements per line
  std::int64_t step = 0;
  bool byColumns = false;

  // `operand`'s heads (batch × heads × rows × columns, float) as lines: its rows where their
  // elements are adjacent, else (where `columnsToo`) its columns where theirs are; none when
  // neither.
  static std::optional<HeadLines> of(const at::Tensor& operand, bool columnsToo);

  // Whether a head's lines follow each other with no gap: a kernel reads them in place.
  bool dense() const { return step == length || count == 1; }
  // Floats a thread needs for a copy of one head, in whole cache lines.
  std::int64_t copyFloats() const { return dense() ? 0 : wholeCacheLines(count * length); }
  // Head `head`'s lines, dense at `copy` unless they lie so already.
  const float* denseAt(std::int64_t head, float* copy) const;
};

// The operands of `a @ b` head by head.
struct HeadOperands {
  HeadLines left;
  HeadLines right;
  DenseProductShape shape;  // one head's

  // For float heads `a` [batch, heads, rows, inner] and `b` [batch, heads, inner, columns]
  // whose lines the heads' kernels read, and which the separate product would not take a few
  // rows at a time; none for others.
  static std::optional<HeadOperands> of(const at::Tensor& a, const at::Tensor& b);

  std::int64_t heads() const { return static_cast<std::int64_t>(left.starts.size()); }
  std::int64_t copyFloats() const { return left.copyFloats() + right.copyFloats(); }
  // Head `head`'s operands, dense: where they lie, or copied into `copies`.
  std::pair<const float*, const float*> forHead(std::int64_t head, float* copies) const {
    return {left.denseAt(head, copies), right.denseAt(head, copies + left.copyFloats())};
  }
};

}  // namespace platform::detail
