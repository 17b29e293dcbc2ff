// The cosine of two vectors of equal length, summed in their own precision; 0 when a norm
// is 0. The callers check the lengths they accept.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace rivulet::detail {

template <typename T>
T cosineSimilarity(const std::vector<T>& a, const std::vector<T>& b) {
  T dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  const T denominator = std::sqrt(na) * std::sqrt(nb);
  return denominator > 0 ? dot / denominator : 0;
}

}  // namespace rivulet::detail
