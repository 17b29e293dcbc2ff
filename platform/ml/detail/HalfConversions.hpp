// Conversions between float and float16 tensors in vectors: a model's float16 outputs (the
// logits of a decoder step, an encoder's window) and inputs. The tensor library converts
// one element at a time in software here, 200 µs for the 51,865 logits of a Whisper step;
// these convert the same values to the same bits (rounding to nearest even, infinities
// and NaNs kept) several times faster.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// `x.to(type)` without a copy: ours from float to float16 and back, any other pair the
// tensor library's; `x` itself when it has that type already.
at::Tensor convertFloatType(const at::Tensor& x, std::int64_t type);

// Routes each `to(x, float16 or float)` of `graph` that neither copies nor sets a memory
// format through `convertFloatType`. Returns how many it routed. Runs after the passes that
// read such conversions around the nodes they fuse.
int useHalfConversions(torch::jit::Graph& graph);

}  // namespace platform::detail
