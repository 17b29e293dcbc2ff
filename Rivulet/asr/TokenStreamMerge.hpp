// The join of the token streams of two overlapping windows: the later window's tokens
// from the end of the longest run it shares with the earlier one near the seam. Stateless;
// thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "Rivulet/asr/SequenceMatcher.hpp"

namespace rivulet::TokenStreamMerge {

// `prefix` followed by `suffix` without its first tokens up to the end of the longest run
// that the last `windowTokens` of `prefix` and the first `windowTokens` of `suffix` share,
// when that run holds at least `minMatch` tokens; else the plain concatenation. The prefix
// is always kept whole: where the run lies in it is not used. An empty side gives the
// other.
template <typename T>
std::vector<T> merge(const std::vector<T>& prefix, const std::vector<T>& suffix, std::size_t windowTokens,
                     std::size_t minMatch) {
  if (prefix.empty()) return suffix;
  if (suffix.empty()) return prefix;
  const std::size_t tailLength = std::min(windowTokens, prefix.size());
  const std::size_t headLength = std::min(windowTokens, suffix.size());
  const std::span<const T> tail(prefix.data() + prefix.size() - tailLength, tailLength);
  const std::span<const T> head(suffix.data(), headLength);
  std::size_t cut = 0;
  if (const auto run = SequenceMatcher::findLongestCommonRun(tail, head);
      run && static_cast<std::size_t>(run->length) >= minMatch)
    cut = static_cast<std::size_t>(run->rightStartIndex + run->length);
  std::vector<T> merged = prefix;
  merged.insert(merged.end(), suffix.begin() + static_cast<std::ptrdiff_t>(cut), suffix.end());
  return merged;
}

}  // namespace rivulet::TokenStreamMerge
