/*
 * Walks the tokens from left to right, rebuilding the text of each span and asking the cascade for
 * a replacement. A choice is final: once a span is taken, the walk resumes after it and its tokens
 * are not looked at again.
 */
#include "text_processing/src/span_search.hpp"

#include <algorithm>

#include "platform/core/Unicode.hpp"

namespace text_processing {
namespace {

// `end` is exclusive. The separator before the first token is left out, as the caller writes it
// separately.
std::string spanText(const std::vector<Pretoken>& tokens, std::size_t start, std::size_t end) {
  std::string text = tokens[start].text;
  for (std::size_t i = start + 1; i < end; ++i) {
    text += tokens[i].separator;
    text += tokens[i].text;
  }
  return text;
}

// A candidate counts only when it changes the span and is not blank.
bool isChange(const SpanCandidate& candidate, std::string_view span) {
  const auto trimmed = platform::unicode::trimWhitespace(candidate.text);
  return !trimmed.empty() && trimmed != span;
}

}  // namespace

std::string search_spans(const std::vector<Pretoken>& tokens, unsigned limit, const SpanCascade& cascade) {
  const std::size_t n = tokens.size();
  const std::size_t span_limit = std::max(limit, 1u);
  std::string output;
  std::size_t p = 0;
  while (p < n) {
    std::optional<std::pair<std::size_t, SpanCandidate>> best;
    // `e` only falls, so the first change kept is the longest one.
    for (std::size_t e = std::min(p + span_limit, n); e > p; --e) {
      const std::string span = spanText(tokens, p, e);
      auto candidate = cascade(span);
      if (!candidate || !isChange(*candidate, span)) continue;
      if (!best || e > best->first || (e == best->first && candidate->priority > best->second.priority)) {
        best.emplace(e, std::move(*candidate));
      }
    }
    if (best) {
      // Separators inside the span go with its words; only the one before it is passed on.
      push_detokenized(output, tokens[p].separator, best->second.text);
      p = best->first;
    } else {
      push_detokenized(output, tokens[p].separator, tokens[p].text);
      ++p;
    }
  }
  return output;
}

}  // namespace text_processing
