// One transcript word as the rescoring passes see it, and the grouping of recognizer tokens
// into such words. Plain values; the builder is pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

// Indices from `lower` up to, not including, `upper`.
struct IndexRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

struct RescorerWordTiming {
  std::string word;
  double startTime = 0;  // seconds
  double endTime = 0;
  // The tokens it came from, when they stand side by side in the token list.
  std::optional<IndexRange> tokenRange;
};

// A token starting with U+2581 or a space opens a word (without that first character);
// other tokens continue the current one. Empty, "<blank>" and "<pad>" tokens are skipped (a
// word with a skipped token inside gets no token range); words are trimmed of spaces and tabs
// and empty ones dropped.
std::vector<RescorerWordTiming> buildRescorerWordTimings(const std::vector<TokenTiming>& tokens);

// The token range of consecutive words whose ranges join end to start; nothing otherwise.
std::optional<IndexRange> tokenRangeOfSpan(const std::vector<std::int64_t>& spanIndices,
                                           const std::vector<RescorerWordTiming>& words);

}  // namespace rivulet
