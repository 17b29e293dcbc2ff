// The key cache, value cache and alignment weights a decoding result carries. The arrays are
// shared with whoever else holds them, never copied. A plain value; thread-compatible.
#pragma once

#include <optional>

#include "platform/ml/MultiArray.hpp"

namespace susurra {

struct DecodingCache {
  std::optional<platform::MultiArray> keyCache;
  std::optional<platform::MultiArray> valueCache;
  std::optional<platform::MultiArray> alignmentWeights;
};

}  // namespace susurra
