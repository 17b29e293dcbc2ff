// Finds a run repeated between the end of one token sequence and the start of the next.
// Stateless; the matcher decides when two elements count as equal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/asr/SequenceMatch.hpp"

namespace rivulet::SequenceMatcher {

// The longest k (from min(P, C, maxOverlap) down to 2) whose last k elements of `previous`
// match the first k of `current` pairwise. None unless both sides offer at least 2
// elements within maxOverlap.
template <typename T>
std::optional<SequenceMatch> findSuffixPrefixMatch(const std::vector<T>& previous,
                                                   const std::vector<T>& current, std::int64_t maxOverlap,
                                                   const std::function<bool(const T&, const T&)>& matcher) {
  const auto p = static_cast<std::int64_t>(previous.size());
  const auto c = static_cast<std::int64_t>(current.size());
  if (std::min(p, maxOverlap) < 2 || std::min(c, maxOverlap) < 2) return std::nullopt;
  for (std::int64_t k = std::min({p, c, maxOverlap}); k >= 2; --k) {
    bool all = true;
    for (std::int64_t i = 0; i < k && all; ++i) all = matcher(previous[p - k + i], current[i]);
    if (all) return SequenceMatch{p - k, 0, k};
  }
  return std::nullopt;
}

// The longest run (k from min(C, maxSearchLength) down to 2) of the last maxSearchLength
// elements of `previous` that also starts within the first boundarySearchFrames positions
// of `current`; ties go to the earlier left start, then the earlier right start.
template <typename T>
std::optional<SequenceMatch> findBoundedSubstringMatch(
    const std::vector<T>& previous, const std::vector<T>& current, std::int64_t maxSearchLength,
    std::int64_t boundarySearchFrames, const std::function<bool(const T&, const T&)>& matcher) {
  const auto p = static_cast<std::int64_t>(previous.size());
  const auto c = static_cast<std::int64_t>(current.size());
  if (p < 2 || c < 2 || maxSearchLength < 2) return std::nullopt;
  for (std::int64_t k = std::min(c, maxSearchLength); k >= 2; --k) {
    for (std::int64_t a = std::max<std::int64_t>(p - maxSearchLength, 0); a <= p - k; ++a) {
      for (std::int64_t b = 0; b < std::min(c - k + 1, boundarySearchFrames); ++b) {
        bool all = true;
        for (std::int64_t i = 0; i < k && all; ++i) all = matcher(previous[a + i], current[b + i]);
        if (all) return SequenceMatch{a, b, k};
      }
    }
  }
  return std::nullopt;
}

// The longest run of consecutive equal elements that `left` and `right` share, found by
// one row of run lengths: left positions in order and, within each, right positions in
// order, the first strictly longer run wins (so the earliest in `left`, then in `right`,
// among equal lengths). None when they share no element.
template <typename T>
std::optional<SequenceMatch> findLongestCommonRun(std::span<const T> left, std::span<const T> right) {
  // row[j]: the run ending at the current left position and right position j - 1. The
  // right side is walked backwards so that row[j - 1] still holds the previous left
  // position's value.
  std::vector<std::size_t> row(right.size() + 1, 0);
  std::size_t bestLength = 0, bestEnd = 0, bestLeftEnd = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    for (std::size_t j = right.size(); j >= 1; --j) row[j] = left[i] == right[j - 1] ? row[j - 1] + 1 : 0;
    for (std::size_t j = 1; j <= right.size(); ++j) {
      if (row[j] > bestLength) {
        bestLength = row[j];
        bestEnd = j;
        bestLeftEnd = i + 1;
      }
    }
  }
  if (bestLength == 0) return std::nullopt;
  return SequenceMatch{static_cast<std::int64_t>(bestLeftEnd - bestLength),
                       static_cast<std::int64_t>(bestEnd - bestLength),
                       static_cast<std::int64_t>(bestLength)};
}

// A longest common subsequence of `left` and `right` under `matcher`, as single pairs
// (length 1 each) with ascending positions on both sides. Walking back from the ends, a
// tie between skipping a left and a right element skips the right one. Empty when either
// input is empty.
template <typename L, typename R>
std::vector<SequenceMatch> findLongestCommonSubsequence(
    const std::vector<L>& left, const std::vector<R>& right,
    const std::function<bool(const L&, const R&)>& matcher) {
  const std::size_t a = left.size();
  const std::size_t n = right.size();
  if (a == 0 || n == 0) return {};
  std::vector<std::vector<std::int64_t>> lengths(a + 1, std::vector<std::int64_t>(n + 1, 0));
  for (std::size_t i = 1; i <= a; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      lengths[i][j] = matcher(left[i - 1], right[j - 1]) ? lengths[i - 1][j - 1] + 1
                                                         : std::max(lengths[i - 1][j], lengths[i][j - 1]);
    }
  }
  std::vector<SequenceMatch> matches;
  std::size_t i = a;
  std::size_t j = n;
  while (i > 0 && j > 0) {
    if (matcher(left[i - 1], right[j - 1])) {
      matches.push_back({static_cast<std::int64_t>(i - 1), static_cast<std::int64_t>(j - 1), 1});
      --i;
      --j;
    } else if (lengths[i - 1][j] > lengths[i][j - 1]) {
      --i;
    } else {
      --j;
    }
  }
  std::reverse(matches.begin(), matches.end());
  return matches;
}

}  // namespace rivulet::SequenceMatcher
