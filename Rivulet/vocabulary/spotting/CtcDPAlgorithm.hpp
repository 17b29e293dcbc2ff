// Where a keyword, given as CTC token ids, was spoken in a table of per-frame CTC
// log-probabilities: a CTC forward search in which the keyword may begin at any frame for
// free and an id of -1 is a wildcard matching any frame for free, and the score peaks of the
// paths that have consumed the whole keyword. Pure functions over values; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/vocabulary/CtcDecoding.hpp"

namespace rivulet::CtcDPAlgorithm {

// The score of an unreachable state: minus the largest finite float.
inline constexpr float kImpossible = -3.4028235e38f;

// Rows 0..T (row t: after frame t - 1), columns 0..N (column i: first i keyword symbols
// consumed), stored row after row.
struct Tables {
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  std::vector<float> dp;  // best log score of a path standing there
  // The frame at which that path entered its first symbol (inclusive).
  std::vector<std::int64_t> backtrack;
  // One past the last frame that path spent in a token or wildcard.
  std::vector<std::int64_t> lastMatch;

  std::size_t index(std::int64_t row, std::int64_t column) const {
    return static_cast<std::size_t>(row * columns + column);
  }
};

struct Occurrence {
  float score = 0;
  std::int64_t startFrame = 0;
  std::int64_t endFrame = 0;
  friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

// The ids that are not the wildcard.
std::int64_t nonWildcardCount(const std::vector<std::int64_t>& tokens);

// The search over `logProbs` (T frames) for `tokens` (N ids). Each state of the keyword
// expanded as blank, symbol, blank, ..., symbol, blank takes, from the row before, the best
// of staying, the previous state and (into a token after a different token or a wildcard,
// or into a wildcard after a non-wildcard) the state before that, ties going in that order.
// A token emits its class's value (unreachable when out of range), a blank the blank's
// value (free when `blankId` is out of range), a wildcard nothing. Each column i takes the
// better of symbol i's state and the blank after it, the symbol on ties.
Tables fillDPTable(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                   std::int64_t blankId);

// Every row from N on whose score (dp[t][N] over the non-wildcard count, or raw when there
// is none) is at least `minScore`, at least the row before's and above the row after's, so
// a plateau reports its last row; when there is no such peak, the best row when it reaches
// `minScore`. With `mergeOverlap` the occurrences, by start frame, are folded: one that
// starts at or before the previous one's end joins it, keeping the better score and its
// start (the earlier's on a tie) and the later end.
std::vector<Occurrence> ctcWordSpotMultiple(const CtcLogProbs& logProbs,
                                            const std::vector<std::int64_t>& tokens, float minScore,
                                            bool mergeOverlap, std::int64_t blankId);

// The best path of `tokens` inside frames [searchStartFrame, searchEndFrame) (clamped to
// the table), however low: its normalized score and absolute frames. -inf at the clamped
// start when there are no tokens or fewer frames than tokens.
Occurrence ctcWordSpotConstrained(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                                  std::int64_t searchStartFrame, std::int64_t searchEndFrame,
                                  std::int64_t blankId);

}  // namespace rivulet::CtcDPAlgorithm
