#include "Rivulet/asr/longaudio/ChunkMerge.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/SequenceMatcher.hpp"
#include "Rivulet/asr/longaudio/detail/PieceText.hpp"

namespace rivulet {
namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

double startSeconds(const FrameToken& token) {
  return static_cast<double>(token.timestamp) * ASRConstants::secondsPerEncoderFrame;
}
double endSeconds(const FrameToken& token) {
  return startSeconds(token) + ASRConstants::secondsPerEncoderFrame;
}

struct IndexedToken {
  std::int64_t index = 0;
  FrameToken token;
  double start = 0;
  double end = 0;
};

bool contains(const SpliceSafeIds& set, std::int64_t id) { return set.find(id) != set.end(); }

// The same word: equal ids, or case variants of one word through a non-empty map.
bool sameWord(const FrameToken& a, const FrameToken& b, const std::optional<CaseVariantIds>& caseVariantIds) {
  if (a.token == b.token) return true;
  if (!caseVariantIds || caseVariantIds->empty()) return false;
  const auto first = caseVariantIds->find(a.token);
  const auto second = caseVariantIds->find(b.token);
  return first != caseVariantIds->end() && second != caseVariantIds->end() && first->second == second->second;
}

// A right chunk that begins inside a word (or on the mark after it), after the left chunk's
// last token ends: the left heard that word's end in the audio both read and squeezed it in
// before its own edge, earlier than the right hears it. The count of the right's first
// tokens that say again the left's last ones, within the overlap; 0 when the right begins a
// word (or without the ids to tell).
std::size_t repeatedWordEnd(const std::vector<FrameToken>& left, const std::vector<FrameToken>& right,
                            double overlapSeconds, const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                            const std::optional<CaseVariantIds>& caseVariantIds,
                            const std::optional<SpliceSafeIds>& punctuationTokenIds) {
  if (!spliceSafeTokenIds) return 0;
  const std::int64_t first = right.front().token;
  const bool continuesWord =
      !contains(*spliceSafeTokenIds, first) || (punctuationTokenIds && contains(*punctuationTokenIds, first));
  if (!continuesWord) return 0;
  const double earliest = startSeconds(right.front()) - overlapSeconds;
  for (std::size_t count = std::min(left.size(), right.size()); count > 0; --count) {
    const std::size_t from = left.size() - count;
    if (startSeconds(left[from]) < earliest) continue;
    bool repeated = true;
    for (std::size_t i = 0; i < count && repeated; ++i)
      repeated = sameWord(left[from + i], right[i], caseVariantIds);
    if (repeated) return count;
  }
  return 0;
}

// The first position at or after `from` whose id is in the set, or `none`.
std::size_t firstSafeFrom(const std::vector<FrameToken>& tokens, std::size_t from, const SpliceSafeIds& set,
                          std::size_t none) {
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (contains(set, tokens[i].token)) return i;
  }
  return none;
}

// The longest run of consecutive matching pairs; of equally long runs the one starting at
// the smallest left, then right, position.
template <typename Match>
Pairs longestContiguousRun(std::size_t leftCount, std::size_t rightCount, const Match& matches) {
  Pairs best;
  for (std::size_t i = 0; i < leftCount; ++i) {
    for (std::size_t j = 0; j < rightCount; ++j) {
      Pairs run;
      for (std::size_t k = 0; i + k < leftCount && j + k < rightCount && matches(i + k, j + k); ++k) {
        run.emplace_back(static_cast<std::int64_t>(i + k), static_cast<std::int64_t>(j + k));
      }
      if (run.size() > best.size()) best = std::move(run);
    }
  }
  return best;
}

std::optional<std::int64_t> wordInitialIndex(const std::vector<FrameToken>& tokens, std::int64_t endingAt,
                                             const SpliceSafeIds& safeIds) {
  if (endingAt < 0 || safeIds.empty()) return std::nullopt;
  for (std::int64_t i = std::min(endingAt, static_cast<std::int64_t>(tokens.size()) - 1); i >= 0; --i) {
    if (contains(safeIds, tokens[static_cast<std::size_t>(i)].token)) return i;
  }
  return std::nullopt;
}

bool popSeamWord(std::vector<FrameToken>& tokens, const SpliceSafeIds& safeIds) {
  for (std::size_t i = tokens.size(); i-- > 0;) {
    if (contains(safeIds, tokens[i].token)) {
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.end());
      return true;
    }
  }
  return false;
}

// A prefix of the running result that merging a chunk leaves as it is, and the latest end of
// its tokens.
struct StablePrefix {
  std::size_t length = 0;
  double latestEnd = -std::numeric_limits<double>::infinity();
};

// The longest prefix of `tokens` (searched from `previous` on, when that still holds) that
// merging a chunk whose overlap begins at `overlapStart` cannot change: every token before it
// ends by then, so it is neither in the overlap nor after the middle of it, and, when words
// are spliced whole, the token after it begins a word, so the search for the seam word stops
// there. Never the whole of `tokens`; 0 when no such prefix is found.
StablePrefix stablePrefix(const std::vector<FrameToken>& tokens, double overlapStart,
                          const std::optional<SpliceSafeIds>& spliceSafeTokenIds, StablePrefix previous) {
  if (previous.latestEnd > overlapStart || previous.length >= tokens.size()) previous = {};
  StablePrefix found;
  double latestEnd = previous.latestEnd;
  for (std::size_t i = previous.length; i < tokens.size(); ++i) {
    if (latestEnd > overlapStart) break;
    if (!spliceSafeTokenIds || contains(*spliceSafeTokenIds, tokens[i].token)) found = {i, latestEnd};
    latestEnd = std::max(latestEnd, endSeconds(tokens[i]));
  }
  return found;
}

std::vector<FrameToken> mergeUsingMatches(const Pairs& matches, const std::vector<IndexedToken>& overlapLeft,
                                          const std::vector<IndexedToken>& overlapRight,
                                          const std::vector<FrameToken>& left,
                                          const std::vector<FrameToken>& right,
                                          const std::optional<SpliceSafeIds>& spliceSafeTokenIds) {
  std::vector<std::size_t> leftAt;
  std::vector<std::size_t> rightAt;
  for (const auto& [l, r] : matches) {
    leftAt.push_back(static_cast<std::size_t>(overlapLeft[static_cast<std::size_t>(l)].index));
    rightAt.push_back(static_cast<std::size_t>(overlapRight[static_cast<std::size_t>(r)].index));
  }
  const auto slice = [](const std::vector<FrameToken>& tokens, std::size_t from, std::size_t to) {
    return to > from ? std::vector<FrameToken>(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                                               tokens.begin() + static_cast<std::ptrdiff_t>(to))
                     : std::vector<FrameToken>{};
  };

  std::vector<FrameToken> merged = slice(left, 0, leftAt.front());
  for (std::size_t k = 0; k < leftAt.size(); ++k) {
    // A matched pair keeps the left chunk's token, timing and confidence.
    merged.push_back(left[leftAt[k]]);
    if (k + 1 < leftAt.size()) {
      const std::vector<FrameToken> gapLeft = slice(left, leftAt[k] + 1, leftAt[k + 1]);
      const std::vector<FrameToken> gapRight = slice(right, rightAt[k] + 1, rightAt[k + 1]);
      const std::vector<FrameToken>& kept = gapRight.size() > gapLeft.size() ? gapRight : gapLeft;
      merged.insert(merged.end(), kept.begin(), kept.end());
    }
  }

  const std::size_t lastLeft = leftAt.back();
  const std::size_t lastRight = rightAt.back();
  const std::size_t tail = lastRight + 1;
  if (tail >= right.size()) return merged;
  if (!spliceSafeTokenIds || contains(*spliceSafeTokenIds, right[tail].token)) {
    merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(tail), right.end());
    return merged;
  }
  // Right continues inside a word after the last match: take that word whole from right.
  const std::optional<std::int64_t> wordStart =
      wordInitialIndex(right, static_cast<std::int64_t>(lastRight), *spliceSafeTokenIds);
  if (wordStart && popSeamWord(merged, *spliceSafeTokenIds)) {
    merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(*wordStart), right.end());
    return merged;
  }
  const std::size_t leftStop = firstSafeFrom(left, lastLeft + 1, *spliceSafeTokenIds, left.size());
  merged.insert(merged.end(), left.begin() + static_cast<std::ptrdiff_t>(std::min(lastLeft + 1, leftStop)),
                left.begin() + static_cast<std::ptrdiff_t>(leftStop));
  const std::size_t rightFrom = firstSafeFrom(right, tail, *spliceSafeTokenIds, tail);
  merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(rightFrom), right.end());
  return merged;
}

}  // namespace

std::vector<FrameToken> mergeChunks(const std::vector<FrameToken>& left, const std::vector<FrameToken>& right,
                                    double overlapSeconds,
                                    const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                    const std::optional<CaseVariantIds>& caseVariantIds,
                                    const std::optional<SpliceSafeIds>& punctuationTokenIds) {
  if (left.empty()) return right;
  if (right.empty()) return left;
  const double leftEnd = endSeconds(left.back());
  const double rightStart = startSeconds(right.front());
  if (leftEnd <= rightStart) {
    std::vector<FrameToken> joined = left;
    const auto repeated = static_cast<std::ptrdiff_t>(repeatedWordEnd(
        left, right, overlapSeconds, spliceSafeTokenIds, caseVariantIds, punctuationTokenIds));
    joined.insert(joined.end(), right.begin() + repeated, right.end());
    return joined;
  }

  std::vector<IndexedToken> overlapLeft;
  std::vector<IndexedToken> overlapRight;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (endSeconds(left[i]) > rightStart - overlapSeconds) {
      overlapLeft.push_back(
          {static_cast<std::int64_t>(i), left[i], startSeconds(left[i]), endSeconds(left[i])});
    }
  }
  for (std::size_t i = 0; i < right.size(); ++i) {
    if (startSeconds(right[i]) < leftEnd + overlapSeconds) {
      overlapRight.push_back(
          {static_cast<std::int64_t>(i), right[i], startSeconds(right[i]), endSeconds(right[i])});
    }
  }

  if (overlapLeft.size() > 1 && overlapRight.size() > 1) {
    const double tolerance = 0.5 * overlapSeconds;
    const std::function<bool(const IndexedToken&, const IndexedToken&)> tokensMatch =
        [&](const IndexedToken& a, const IndexedToken& b) {
          return sameWord(a.token, b.token, caseVariantIds) && std::abs(a.start - b.start) < tolerance;
        };
    const std::size_t minimumRun = std::max<std::size_t>(overlapLeft.size(), 3) / 2;
    const Pairs run = longestContiguousRun(
        overlapLeft.size(), overlapRight.size(),
        [&](std::size_t i, std::size_t j) { return tokensMatch(overlapLeft[i], overlapRight[j]); });
    if (!run.empty() && run.size() >= minimumRun) {
      return mergeUsingMatches(run, overlapLeft, overlapRight, left, right, spliceSafeTokenIds);
    }
    const std::vector<SequenceMatch> common =
        SequenceMatcher::findLongestCommonSubsequence(overlapLeft, overlapRight, tokensMatch);
    if (!common.empty()) {
      Pairs pairs;
      for (const SequenceMatch& match : common)
        pairs.emplace_back(match.leftStartIndex, match.rightStartIndex);
      return mergeUsingMatches(pairs, overlapLeft, overlapRight, left, right, spliceSafeTokenIds);
    }
  }

  // No agreement to align on: cut both at the middle of the overlap.
  const double middle = (leftEnd + rightStart) / 2;
  const auto firstAtOrAfterMiddle = [middle](const std::vector<FrameToken>& tokens) {
    const auto found = std::find_if(tokens.begin(), tokens.end(), [middle](const FrameToken& token) {
      return startSeconds(token) >= middle;
    });
    return static_cast<std::size_t>(found - tokens.begin());
  };
  std::size_t leftCut = firstAtOrAfterMiddle(left);
  std::size_t rightCut = firstAtOrAfterMiddle(right);
  if (spliceSafeTokenIds) {
    if (leftCut > 0 && leftCut < left.size())
      leftCut = firstSafeFrom(left, leftCut, *spliceSafeTokenIds, left.size());
    if (rightCut < right.size()) rightCut = firstSafeFrom(right, rightCut, *spliceSafeTokenIds, rightCut);
  }
  std::vector<FrameToken> merged(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(leftCut));
  merged.insert(merged.end(), right.begin() + static_cast<std::ptrdiff_t>(rightCut), right.end());
  return merged;
}

std::vector<FrameToken> mergeInOrder(const std::vector<std::vector<FrameToken>>& chunks,
                                     double overlapSeconds,
                                     const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                     const std::optional<CaseVariantIds>& caseVariantIds,
                                     const std::optional<SpliceSafeIds>& punctuationTokenIds) {
  if (chunks.empty()) return {};
  // Merging the next chunk only reads and changes the tail of the running result, so only
  // the tail is handed over: folding the whole result each time is quadratic in its length.
  std::vector<FrameToken> merged = chunks.front();
  StablePrefix stable;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const std::vector<FrameToken>& right = chunks[i];
    if (right.empty() || merged.empty()) {
      merged =
          mergeChunks(merged, right, overlapSeconds, spliceSafeTokenIds, caseVariantIds, punctuationTokenIds);
      stable = {};
      continue;
    }
    stable = stablePrefix(merged, startSeconds(right.front()) - std::max(overlapSeconds, 0.0),
                          spliceSafeTokenIds, stable);
    const auto from = merged.begin() + static_cast<std::ptrdiff_t>(stable.length);
    std::vector<FrameToken> tail =
        mergeChunks(std::vector<FrameToken>(from, merged.end()), right, overlapSeconds, spliceSafeTokenIds,
                    caseVariantIds, punctuationTokenIds);
    merged.erase(from, merged.end());
    merged.insert(merged.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
  }
  return merged;
}

std::vector<FrameToken> enforceMonotonicTimestamps(std::vector<FrameToken> tokens) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    tokens[i].timestamp = std::max(tokens[i].timestamp, tokens[i - 1].timestamp);
  }
  return tokens;
}

void sortByTimestamp(std::vector<FrameToken>& tokens) {
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const FrameToken& a, const FrameToken& b) { return a.timestamp < b.timestamp; });
}

bool isSpliceSafePiece(std::string_view piece) {
  return !piece.empty() && (detail::startsWord(piece) || detail::isPunctuationOrSymbolPiece(piece));
}

std::optional<SpliceSafeIds> spliceSafeTokenIds(const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  SpliceSafeIds ids;
  for (const auto& [id, piece] : vocabulary) {
    if (isSpliceSafePiece(piece)) ids.insert(id);
  }
  return ids;
}

std::optional<SpliceSafeIds> punctuationTokenIds(const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  SpliceSafeIds ids;
  for (const auto& [id, piece] : vocabulary) {
    if (!piece.empty() && detail::isPunctuationOrSymbolPiece(piece)) ids.insert(id);
  }
  return ids;
}

std::optional<CaseVariantIds> caseVariantCanonicalIds(const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  // Visited in ascending id order, so the canonical id does not depend on hashing.
  const std::map<std::int64_t, std::string> ordered(vocabulary.begin(), vocabulary.end());
  std::map<std::string, std::vector<std::int64_t>> groups;
  for (const auto& [id, piece] : ordered) groups[detail::lowerCanonical(piece)].push_back(id);
  CaseVariantIds canonicalIds;
  for (const auto& [key, ids] : groups) {
    if (ids.size() < 2) continue;
    const auto lowerCase = std::find_if(ids.begin(), ids.end(), [&, &key = key](std::int64_t id) {
      return detail::canonicalText(ordered.at(id)) == key;
    });
    const std::int64_t target =
        lowerCase != ids.end() ? *lowerCase : *std::min_element(ids.begin(), ids.end());
    for (const std::int64_t id : ids) canonicalIds[id] = target;
  }
  if (canonicalIds.empty()) return std::nullopt;
  return canonicalIds;
}

}  // namespace rivulet
