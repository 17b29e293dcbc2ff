// Whether this processor runs the 512-bit vector instructions our hand-written kernels use;
// each kernel keeps a plain loop of the same bits for processors without them.
#pragma once

#include <cstdint>

namespace platform::detail {

inline bool hasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx512f");
  return wide;
}

// The mask of the 16 lanes that hold values from `i` on, of `count` values: all of them but in
// the last run, so that its loads and stores stay within the values.
inline std::uint16_t lanesFrom(std::int64_t i, std::int64_t count) {
  return static_cast<std::uint16_t>(count - i >= 16 ? 0xFFFF : (1u << (count - i)) - 1);
}

}  // namespace platform::detail
