// Whether this processor runs the 512-bit vector instructions our hand-written kernels use;
// each kernel keeps a plain loop of the same bits for processors without them.
#pragma once

namespace platform::detail {

inline bool hasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx512f");
  return wide;
}

}  // namespace platform::detail
