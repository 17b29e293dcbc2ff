#include "Rivulet/vocabulary/RescorerWordTiming.hpp"

#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

struct PendingWord {
  std::string text;
  double startTime = 0;
  double endTime = 0;
  std::int64_t firstIndex = 0;
  std::int64_t lastIndex = 0;
  bool adjacent = true;
};

void flush(const PendingWord& pending, std::vector<RescorerWordTiming>& words) {
  std::string text = detail::trimSpacesAndTabs(pending.text);
  if (text.empty()) return;
  std::optional<IndexRange> range;
  if (pending.adjacent) range = IndexRange{pending.firstIndex, pending.lastIndex + 1};
  words.push_back({std::move(text), pending.startTime, pending.endTime, range});
}

}  // namespace

std::vector<RescorerWordTiming> buildRescorerWordTimings(const std::vector<TokenTiming>& tokens) {
  std::vector<RescorerWordTiming> words;
  PendingWord pending;
  bool skippedSinceLastKept = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenTiming& token = tokens[i];
    if (token.token.empty() || token.token == "<blank>" || token.token == "<pad>") {
      skippedSinceLastKept = true;
      continue;
    }
    const auto index = static_cast<std::int64_t>(i);
    if (!VocabularyText::isWordBoundary(token.token) && !pending.text.empty()) {
      pending.text += token.token;
      pending.endTime = token.endTime;
      pending.lastIndex = index;
      if (skippedSinceLastKept) pending.adjacent = false;
    } else {
      flush(pending, words);
      pending = {VocabularyText::stripWordBoundaryPrefix(token.token),
                 token.startTime,
                 token.endTime,
                 index,
                 index,
                 true};
    }
    skippedSinceLastKept = false;
  }
  flush(pending, words);
  return words;
}

std::optional<IndexRange> tokenRangeOfSpan(const std::vector<std::int64_t>& spanIndices,
                                           const std::vector<RescorerWordTiming>& words) {
  if (spanIndices.empty()) return std::nullopt;
  for (const std::int64_t index : spanIndices)
    if (index < 0 || index >= static_cast<std::int64_t>(words.size())) return std::nullopt;
  auto range = words[static_cast<std::size_t>(spanIndices.front())].tokenRange;
  if (!range) return std::nullopt;
  for (std::size_t k = 1; k < spanIndices.size(); ++k) {
    if (spanIndices[k] != spanIndices[k - 1] + 1) return std::nullopt;
    const auto& next = words[static_cast<std::size_t>(spanIndices[k])].tokenRange;
    if (!next || next->lower != range->upper) return std::nullopt;
    range->upper = next->upper;
  }
  return range;
}

}  // namespace rivulet
