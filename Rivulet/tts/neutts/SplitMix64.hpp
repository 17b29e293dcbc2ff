// The sampler's random source: the published SplitMix64 generator over one 64-bit word of
// state. A value passed in-out by its one owner; thread-compatible.
#pragma once

#include <cstdint>

namespace rivulet {

struct SplitMix64 {
  std::uint64_t state = 0;

  std::uint64_t next() {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // The top 53 bits as a double in [0, 1), rounded to a float (so it may reach 1).
  float nextUniform() { return static_cast<float>(static_cast<double>(next() >> 11) * 0x1.0p-53); }
};

}  // namespace rivulet
