// Edit distance for custom-vocabulary matching. Stateless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::StringUtils {

// Insertions, deletions and substitutions (each cost 1) turning `a` into `b`.
template <typename T>
std::int64_t levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.empty()) return static_cast<std::int64_t>(b.size());
  if (b.empty()) return static_cast<std::int64_t>(a.size());
  // Two rows of the full table are enough for the distance.
  std::vector<std::int64_t> previous(b.size() + 1);
  std::vector<std::int64_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<std::int64_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<std::int64_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::int64_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// The distance between two UTF-8 texts counted in user-perceived characters (grapheme
// clusters); canonically equivalent characters are equal. No case folding.
std::int64_t levenshteinDistance(std::string_view a, std::string_view b);

}  // namespace rivulet::StringUtils
