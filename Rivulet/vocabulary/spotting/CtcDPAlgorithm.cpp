/*
 * Finds where a token sequence fits best in a table of per-frame log-probabilities, keeping only
 * the best path into each state. expand() turns the tokens into blank and symbol states, and
 * search() advances them frame by frame and hands each finished row to a callback. That callback
 * copies out either the symbol columns (fillDPTable) or just the last one (lastColumn). The two
 * spotting functions read the last column, scale it by the keyword's length and pick rows. Score,
 * start frame and end frame travel together for each state.
 */
#include "Rivulet/vocabulary/spotting/CtcDPAlgorithm.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"

namespace rivulet::CtcDPAlgorithm {
namespace {

// A predecessor at or below this counts as unreachable.
constexpr float kUnreachable = -1.7014117e38f;

enum class Kind : std::uint8_t { blank, token, wildcard };

// N tokens give 2N + 1 states: even indices are blanks and token k sits at 2k + 1. The three
// vectors run in parallel, one entry a state.
struct Expanded {
  std::vector<Kind> kind;
  std::vector<std::int64_t> id;
  std::vector<bool> skipAllowed;
};

Expanded expand(const std::vector<std::int64_t>& tokens) {
  Expanded e;
  const std::size_t states = 2 * tokens.size() + 1;
  e.kind.assign(states, Kind::blank);
  e.id.assign(states, 0);
  e.skipAllowed.assign(states, false);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const bool wildcard = tokens[k] == ContextBiasingConstants::wildcardTokenId;
    e.kind[2 * k + 1] = wildcard ? Kind::wildcard : Kind::token;
    e.id[2 * k + 1] = tokens[k];
  }
  // Starts at 2 because a skip reads the state two back, so states 0 and 1 never allow one. Blanks
  // keep false and are reached only from themselves or the symbol before. Two equal tokens need a
  // real blank between them, or their frames would read as one long token: for {7, 7, 9} state 3
  // has no skip and state 5 has one.
  for (std::size_t s = 2; s < states; ++s) {
    const Kind here = e.kind[s];
    const Kind before = e.kind[s - 2];
    if (here == Kind::token)
      e.skipAllowed[s] = before == Kind::wildcard || (before == Kind::token && e.id[s - 2] != e.id[s]);
    else if (here == Kind::wildcard)
      e.skipAllowed[s] = before != Kind::wildcard;
  }
  return e;
}

// What a state emits, decided once per keyword: a class index, or free (the wildcard, and a
// blank outside the frame), or never (a token outside the frame).
constexpr std::int64_t kFree = -1;
// Both markers are negative, so search() can tell them from a class index by sign alone.
constexpr std::int64_t kNever = -2;

// Settles the range checks once for a given row width, so the inner loop of search() can index a
// row without testing again.
std::vector<std::int64_t> emissionClasses(const Expanded& e, std::int64_t blankId, std::int64_t classes) {
  std::vector<std::int64_t> out(e.kind.size());
  for (std::size_t s = 0; s < out.size(); ++s) {
    switch (e.kind[s]) {
      case Kind::token:
        out[s] = e.id[s] >= 0 && e.id[s] < classes ? e.id[s] : kNever;
        break;
      case Kind::blank:
        out[s] = blankId >= 0 && blankId < classes ? blankId : kFree;
        break;
      case Kind::wildcard:
        out[s] = kFree;
        break;
    }
  }
  return out;
}

// Runs the forward search and hands every row t = 0..T to `row(t, alpha, start, end)`.
template <class Row>
void search(std::span<const std::vector<float>> logProbs, const Expanded& e, std::int64_t blankId,
            Row&& row) {
  const std::size_t states = e.kind.size();
  std::vector<float> alpha(states, kImpossible), nextAlpha(states);
  std::vector<std::int64_t> start(states, 0), nextStart(states), end(states, 0), nextEnd(states);
  // Before any frame only the leading blank is occupied; every other state starts unreachable.
  alpha[0] = 0;
  row(std::int64_t{0}, alpha, start, end);
  const auto frames = static_cast<std::int64_t>(logProbs.size());
  // Frames normally share one width; the emission table is remade only when it changes.
  std::int64_t width = -1;
  std::vector<std::int64_t> emits;
  for (std::int64_t t = 1; t <= frames; ++t) {
    const std::int64_t f = t - 1;
    const std::vector<float>& p = logProbs[static_cast<std::size_t>(f)];
    // The initial width of -1 matches no row, so the first frame always builds the table.
    if (static_cast<std::int64_t>(p.size()) != width) {
      width = static_cast<std::int64_t>(p.size());
      emits = emissionClasses(e, blankId, width);
    }
    // The leading blank is reset to 0 in each row and pays no emission, which is what lets the
    // keyword begin at any frame without a cost for the audio before it.
    nextAlpha[0] = 0;
    nextStart[0] = t;
    nextEnd[0] = 0;
    for (std::size_t s = 1; s < states; ++s) {
      // Example: one token with values -2 then -0.1 over two frames. After the first frame state 1
      // holds -2 with span [0, 1). In the second, entering anew from state 0 (0 - 0.1) beats
      // staying (-2 - 0.1), so it holds -0.1 with span [1, 2).
      const float stay = alpha[s];
      const float prev = alpha[s - 1];
      const float skip = e.skipAllowed[s] ? alpha[s - 2] : kImpossible;
      std::size_t from;
      float chosen;
      if (stay >= prev && stay >= skip) {
        from = s;
        chosen = stay;
      } else if (prev >= skip) {
        from = s - 1;
        chosen = prev;
      } else {
        from = s - 2;
        chosen = skip;
      }
      // Adding an emission to the impossible value would either round back to it or run to minus
      // infinity, so anything this low is put back to the one marker value and its frames are
      // cleared.
      if (chosen <= kUnreachable) {
        nextAlpha[s] = kImpossible;
        nextStart[s] = 0;
        nextEnd[s] = 0;
        continue;
      }
      const std::int64_t emit = emits[s];
      const float emission =
          emit >= 0 ? p[static_cast<std::size_t>(emit)] : (emit == kFree ? 0.0f : kImpossible);
      nextAlpha[s] = emission + chosen;
      // The start is fixed when a path enters state 1, and every later move inherits it.
      nextStart[s] = from == s - 1 && s == 1 ? f : start[from];
      // Blank frames keep the end they came with, so blanks after the last symbol do not stretch
      // the occurrence. t is one past frame f, which makes the end exclusive.
      nextEnd[s] = e.kind[s] == Kind::blank ? end[from] : t;
    }
    // All states of the next row were written above, so the old values left in the buffers by the
    // swap are never taken for results.
    alpha.swap(nextAlpha);
    start.swap(nextStart);
    end.swap(nextEnd);
    row(t, alpha, start, end);
  }
}

// The state column i reads: symbol i, or the blank after it when that scores higher.
std::size_t collapsed(const std::vector<float>& alpha, std::size_t i) {
  // Needs i of at least 1: column 0 has no symbol state, and 2 * i - 1 would wrap around.
  return alpha[2 * i - 1] >= alpha[2 * i] ? 2 * i - 1 : 2 * i;
}

// dp[t][N], backtrack[t][N] and lastMatch[t][N] for every row.
struct LastColumn {
  std::vector<float> dp;
  std::vector<std::int64_t> backtrack;
  std::vector<std::int64_t> lastMatch;
};

// Keeps three values a row instead of a whole table, as the spotters look only at completed
// keywords. Needs at least one token because of collapsed(); both callers return early without
// one.
LastColumn lastColumn(std::span<const std::vector<float>> logProbs, const std::vector<std::int64_t>& tokens,
                      std::int64_t blankId) {
  LastColumn column;
  const std::size_t rows = logProbs.size() + 1;
  column.dp.resize(rows);
  column.backtrack.resize(rows);
  column.lastMatch.resize(rows);
  const std::size_t n = tokens.size();
  search(logProbs, expand(tokens), blankId,
         [&](std::int64_t t, const std::vector<float>& alpha, const std::vector<std::int64_t>& start,
             const std::vector<std::int64_t>& end) {
           const std::size_t s = collapsed(alpha, n);
           const auto r = static_cast<std::size_t>(t);
           column.dp[r] = alpha[s];
           column.backtrack[r] = start[s];
           column.lastMatch[r] = end[s];
         });
  return column;
}

// Wildcards add nothing to a path's score, so they do not count in the divisor. A keyword of
// wildcards alone divides by 1 rather than 0.
float normaliser(const std::vector<std::int64_t>& tokens) {
  const std::int64_t count = nonWildcardCount(tokens);
  return count > 0 ? static_cast<float>(count) : 1.0f;
}

}  // namespace

std::int64_t nonWildcardCount(const std::vector<std::int64_t>& tokens) {
  return std::count_if(tokens.begin(), tokens.end(),
                       [](std::int64_t id) { return id != ContextBiasingConstants::wildcardTokenId; });
}

Tables fillDPTable(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                   std::int64_t blankId) {
  Tables tables;
  tables.rows = static_cast<std::int64_t>(logProbs.size()) + 1;
  tables.columns = static_cast<std::int64_t>(tokens.size()) + 1;
  const auto cells = static_cast<std::size_t>(tables.rows * tables.columns);
  tables.dp.assign(cells, kImpossible);
  tables.backtrack.assign(cells, 0);
  tables.lastMatch.assign(cells, 0);
  // Column 0 means no symbol consumed yet, which costs nothing at any row. It is filled here
  // because the callback starts at column 1.
  for (std::int64_t t = 0; t < tables.rows; ++t) tables.dp[tables.index(t, 0)] = 0;
  if (tokens.empty()) return tables;
  search(logProbs, expand(tokens), blankId,
         [&](std::int64_t t, const std::vector<float>& alpha, const std::vector<std::int64_t>& start,
             const std::vector<std::int64_t>& end) {
           for (std::int64_t i = 1; i < tables.columns; ++i) {
             const std::size_t s = collapsed(alpha, static_cast<std::size_t>(i));
             const std::size_t cell = tables.index(t, i);
             tables.dp[cell] = alpha[s];
             tables.backtrack[cell] = start[s];
             tables.lastMatch[cell] = end[s];
           }
         });
  return tables;
}

std::vector<Occurrence> ctcWordSpotMultiple(const CtcLogProbs& logProbs,
                                            const std::vector<std::int64_t>& tokens, float minScore,
                                            bool mergeOverlap, std::int64_t blankId) {
  const auto frames = static_cast<std::int64_t>(logProbs.size());
  const auto n = static_cast<std::int64_t>(tokens.size());
  // Each symbol takes at least one frame, so N symbols cannot fit in fewer than N frames.
  if (n == 0 || frames == 0 || frames < n) return {};
  const LastColumn column = lastColumn(logProbs, tokens, blankId);
  const float a = normaliser(tokens);
  const auto score = [&](std::int64_t t) { return column.dp[static_cast<std::size_t>(t)] / a; };
  const auto occurrenceAt = [&](std::int64_t t) {
    const auto r = static_cast<std::size_t>(t);
    return Occurrence{score(t), column.backtrack[r], column.lastMatch[r]};
  };

  std::vector<Occurrence> found;
  // Rows before n cannot hold a finished keyword. A missing neighbour at either end counts as
  // impossible, so the first and last rows can be peaks too. Scores of -3, -2, -2, -4 report the
  // second -2.
  for (std::int64_t t = n; t <= frames; ++t) {
    const float here = score(t);
    const float before = t > n ? score(t - 1) : kImpossible;
    const float after = t < frames ? score(t + 1) : kImpossible;
    if (before <= here && after < here && here >= minScore) found.push_back(occurrenceAt(t));
  }
  if (found.empty()) {
    std::int64_t bestRow = n;
    float best = kImpossible;
    for (std::int64_t t = n; t <= frames; ++t) {
      if (score(t) > best) {
        best = score(t);
        bestRow = t;
      }
    }
    if (best >= minScore) found.push_back(occurrenceAt(bestRow));
  }
  if (!mergeOverlap) return found;

  // The fold compares each occurrence only with the last merged one, which works because they
  // arrive in order of start.
  std::stable_sort(found.begin(), found.end(),
                   [](const Occurrence& x, const Occurrence& y) { return x.startFrame < y.startFrame; });
  std::vector<Occurrence> merged;
  for (const Occurrence& current : found) {
    // endFrame is exclusive, so >= also joins spans that merely touch. [10, 14) at -2 and [12, 18)
    // at -1.5 become [12, 18) at -1.5; with the scores exchanged the result is [10, 18) at -1.5.
    if (!merged.empty() && merged.back().endFrame >= current.startFrame) {
      Occurrence& last = merged.back();
      const bool currentWins = current.score > last.score;
      last = {std::max(last.score, current.score), currentWins ? current.startFrame : last.startFrame,
              std::max(last.endFrame, current.endFrame)};
    } else {
      merged.push_back(current);
    }
  }
  return merged;
}

Occurrence ctcWordSpotConstrained(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                                  std::int64_t searchStartFrame, std::int64_t searchEndFrame,
                                  std::int64_t blankId) {
  constexpr float kNegInf = -std::numeric_limits<float>::infinity();
  const std::int64_t start = std::max<std::int64_t>(0, searchStartFrame);
  const std::int64_t end = std::min<std::int64_t>(searchEndFrame, static_cast<std::int64_t>(logProbs.size()));
  const auto n = static_cast<std::int64_t>(tokens.size());
  // Also catches a range that is reversed or wholly outside the table, before subspan() would be
  // given bad bounds.
  if (n == 0 || start >= end || end - start < n) return {kNegInf, start, start};
  const LastColumn column =
      lastColumn(std::span<const std::vector<float>>(logProbs).subspan(static_cast<std::size_t>(start),
                                                                       static_cast<std::size_t>(end - start)),
                 tokens, blankId);
  const auto rows = end - start;
  std::int64_t bestRow = n;
  float best = kImpossible;
  // The divisor is the same for every row, so raw scores can be compared and the winner normalised
  // once. The strict comparison keeps the earliest row on a tie.
  for (std::int64_t i = n; i <= rows; ++i) {
    if (column.dp[static_cast<std::size_t>(i)] > best) {
      best = column.dp[static_cast<std::size_t>(i)];
      bestRow = i;
    }
  }
  const std::int64_t count = nonWildcardCount(tokens);
  const float score = count > 0 ? best / static_cast<float>(count) : best;
  const auto r = static_cast<std::size_t>(bestRow);
  // The search ran on a subspan and counts from its first frame; adding start turns both frames
  // back into indices of the full table. With start 100, a local span [4, 9) becomes [104, 109).
  return {score, start + column.backtrack[r], start + column.lastMatch[r]};
}

}  // namespace rivulet::CtcDPAlgorithm
