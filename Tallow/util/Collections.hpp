// List helpers: consecutive batches and order-preserving de-duplication. Pure templates;
// thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace tallow {

// Slices of `size` elements in order, the last holding the remainder; no slices for an
// empty list or a size below 1.
template <typename T>
std::vector<std::vector<T>> batched(const std::vector<T>& elements, std::int64_t size) {
  std::vector<std::vector<T>> out;
  if (size < 1) return out;
  for (std::size_t start = 0; start < elements.size(); start += static_cast<std::size_t>(size)) {
    const std::size_t end = std::min(elements.size(), start + static_cast<std::size_t>(size));
    out.emplace_back(elements.begin() + static_cast<std::ptrdiff_t>(start),
                     elements.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

// The elements in input order with every later repetition removed.
template <typename T, typename Hash = std::hash<T>>
std::vector<T> orderedSet(const std::vector<T>& elements) {
  std::unordered_set<T, Hash> seen;
  std::vector<T> out;
  for (const auto& element : elements) {
    if (seen.insert(element).second) out.push_back(element);
  }
  return out;
}

}  // namespace tallow
