// An int8 layer's weights written into the blocked layout the matrix library's int8 products
// keep on processors with 512-bit byte dot products (Int8BlockedRowProduct.hpp), with each
// output's zero-point sum after them. The library's own reorder into that layout converts
// every weight through a float and back, one at a time: the int8 Parakeet encoder's process,
// loaded on 4 threads, took 3.9 s to its first result with it and 3.0 s with this. Here the
// weights are only moved, four inputs at a time, and the bytes are the library's.
#pragma once

#include <cstdint>
#include <dnnl.hpp>

namespace platform::detail {

// Writes `weights` (outputs × inputs, each output's inputs side by side) into `to` when its
// layout is that blocked one with the sums the library's kernels read for a source zero point
// given at each call, and returns true; returns false, writing nothing, for any other layout
// (the library's reorder then makes it).
bool packInt8Blocked(const std::int8_t* weights, std::int64_t inputs, std::int64_t outputs,
                     const dnnl::memory& to);

}  // namespace platform::detail
