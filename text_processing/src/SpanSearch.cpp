#include "text_processing/src/SpanSearch.hpp"

#include <algorithm>

#include "text_processing/src/core/Text.hpp"

namespace text_processing {
namespace {

// A candidate counts only when it changes the span and is not blank.
bool isChange(const SpanCandidate& candidate, std::string_view span) {
  const auto trimmed = text::trim(candidate.text);
  return !trimmed.empty() && trimmed != span;
}

// The separator as a span text holds it: the halves of a compound are read as two words.
std::string_view spanSeparator(std::string_view separator) {
  return separator == kCompoundJoint ? std::string_view(" ") : separator;
}

// True when token `i` continues a compound, so that no span may begin or end there.
bool insideCompound(const std::vector<Pretoken>& tokens, std::size_t i) {
  return i < tokens.size() && tokens[i].separator == kCompoundJoint;
}

// A replacement that ends with an abbreviation's full stop (*a.m.*, *e.g.*) also ends the
// sentence: the sentence's own full stop right after it goes, an ellipsis stays.
bool takesFullStop(std::string_view written, const std::vector<Pretoken>& tokens, std::size_t next) {
  return written.ends_with('.') && next < tokens.size() && tokens[next].text == "." &&
         tokens[next].separator.empty() && !(next + 1 < tokens.size() && tokens[next + 1].text == ".");
}

}  // namespace

std::string searchSpans(const std::vector<Pretoken>& tokens, unsigned limit, const SpanCascade& cascade,
                        const SpanReach& reach) {
  const std::size_t n = tokens.size();
  const std::size_t spanLimit = std::max(limit, 1u);
  std::string output;
  std::string longest;
  std::vector<std::size_t> ends;  // ends[k]: length of the span text of k + 1 tokens
  bool glueNext = false;
  std::size_t p = 0;
  while (p < n) {
    // Every span from p is a prefix of the longest one, so its text is built once.
    const std::size_t last = std::min(p + spanLimit, n);
    longest.clear();
    ends.clear();
    for (std::size_t i = p; i < last; ++i) {
      if (i > p) longest += spanSeparator(tokens[i].separator);
      longest += tokens[i].text;
      ends.push_back(longest.size());
    }
    // Longer spans win over shorter ones whatever their priority, so the first change found
    // from the longest span down is the position's best candidate.
    std::optional<std::pair<std::size_t, SpanCandidate>> best;
    for (std::size_t e = last; e > p && !best && !insideCompound(tokens, p); --e) {
      if (insideCompound(tokens, e)) continue;
      const Span span{std::string_view(longest).substr(0, ends[e - p - 1]), p, e};
      auto candidate = cascade(span);
      if (candidate && isChange(*candidate, span.text)) best.emplace(e, std::move(*candidate));
    }
    if (best && reach) {
      const std::size_t far = std::min(reach(p, best->second), n);
      for (std::size_t i = last; i < far; ++i) {
        longest += spanSeparator(tokens[i].separator);
        longest += tokens[i].text;
        ends.push_back(longest.size());
      }
      // Only the same kind of reading may take over: the limit is lifted for it alone.
      for (std::size_t e = far; e > last; --e) {
        if (insideCompound(tokens, e)) continue;
        const Span span{std::string_view(longest).substr(0, ends[e - p - 1]), p, e};
        auto candidate = cascade(span);
        if (candidate && candidate->priority == best->second.priority && isChange(*candidate, span.text)) {
          best.emplace(e, std::move(*candidate));
          break;
        }
      }
    }
    std::string_view separator = tokens[p].separator;
    if (glueNext) separator = "";
    glueNext = false;
    if (best) {
      if (best->second.glue == Glue::previous) separator = "";
      glueNext = best->second.glue == Glue::next;
      pushDetokenized(output, separator, best->second.text);
      p = best->first;
      if (takesFullStop(best->second.text, tokens, p)) ++p;
    } else {
      pushDetokenized(output, separator, tokens[p].text);
      ++p;
    }
  }
  return output;
}

}  // namespace text_processing
