// The stores' round-trip contract: whatever decodes encodes again and reads back equal.
#pragma once

#include <string>

#include "Quedra/core/Error.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace quedra::fuzz {

// Encoding may refuse a value JSON reads but cannot write back (an overflowing number
// reads as infinity); anything it writes must read back unchanged.
template <typename Value, typename Encode, typename Decode>
void requireRoundTrip(const Value& value, Encode encode, Decode decode, const char* what) {
  std::string encoded;
  try {
    encoded = encode(value);
  } catch (const quedra::Error&) {
    return;
  }
  const auto again = decode(encoded);
  require(again.has_value() && *again == value, what);
}

}  // namespace quedra::fuzz
