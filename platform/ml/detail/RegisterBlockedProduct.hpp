// The micro-kernel of the few-row products (FewRowsMatmul, CacheTileProducts): Rows rows of
// `a` times Groups vectors of `b`, the Rows × Groups sums kept in registers. Inlined into the
// callers' target-attributed kernels (LaneVectors.hpp).
#pragma once

#include <cstdint>

#include "platform/ml/detail/LaneVectors.hpp"

namespace platform::detail {

// out[r][g-vector] = sum over k of a[r · aStride + k] · b[k · bStride + g · lanes ...], each a
// fused multiply-add per k from zero, in k order, so a sum's bits do not depend on Rows or
// Groups. Each loaded stretch of `b` serves all Rows.
template <typename Vectors, int Rows, int Groups, typename Element>
inline void registerBlockedProduct(const float* a, std::int64_t aStride, const Element* b,
                                   std::int64_t bStride, std::int64_t inner, float* out,
                                   std::int64_t outStride) {
  constexpr int kLanes = Vectors::kLanes;
  typename Vectors::Floats sums[Rows][Groups];
#pragma GCC unroll 8
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) sums[r][g] = Vectors::zero();
  for (std::int64_t k = 0; k < inner; ++k) {
    const Element* row = b + k * bStride;
    typename Vectors::Floats values[Groups];
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) values[g] = Vectors::load(row + kLanes * g);
#pragma GCC unroll 8
    for (int r = 0; r < Rows; ++r) {
      const typename Vectors::Floats factor = Vectors::broadcast(a[r * aStride + k]);
#pragma GCC unroll 8
      for (int g = 0; g < Groups; ++g) sums[r][g] = Vectors::fmadd(factor, values[g], sums[r][g]);
    }
  }
#pragma GCC unroll 8
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) Vectors::store(out + r * outStride + kLanes * g, sums[r][g]);
}

}  // namespace platform::detail
