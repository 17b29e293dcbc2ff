// The inverse of a map (value → key). Where several keys share a value, the inverse keeps
// the one met last in iteration order. Pure function; thread-safe.
#pragma once

#include <unordered_map>

namespace tallow {

template <typename Key, typename Value>
std::unordered_map<Value, Key> invert(const std::unordered_map<Key, Value>& map) {
  std::unordered_map<Value, Key> out;
  out.reserve(map.size());
  for (const auto& [key, value] : map) out[value] = key;
  return out;
}

}  // namespace tallow
