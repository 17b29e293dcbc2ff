/*
 * Answers three questions about a token's surroundings by comparing neighbouring token texts,
 * reading the token list without changing it.
 */
#include "text_processing/src/TnSpanContext.hpp"

#include <string_view>

#include "text_processing/src/TnTokenCuts.hpp"
#include "text_processing/src/tn/en/Abbreviation.hpp"

namespace text_processing::tn {

SpanEnd spanEnd(const std::vector<Pretoken>& tokens, const Span& span) {
  if (span.end - span.begin < 2) return SpanEnd::word;
  const std::string_view last = tokens[span.end - 1].text;
  if (last == ".") return SpanEnd::fullStop;
  if (last == "," || last == ";" || last == ":" || last == "!" || last == "?" || isEllipsis(last))
    return SpanEnd::mark;
  return SpanEnd::word;
}

bool startsSentence(const std::vector<Pretoken>& tokens, std::size_t index) {
  if (index == 0) return true;
  const std::string_view before = tokens[index - 1].text;
  return before == "." || before == "!" || before == "?";
}

bool nameAt(const std::vector<Pretoken>& tokens, std::size_t index) {
  // With "Dr", a glued "." and "Smith", an index at the stop moves on to "Smith", whose non-empty
  // separator shows it stands apart. A list that ends at the stop gives false.
  if (index < tokens.size() && tokens[index].text == "." && tokens[index].separator.empty()) ++index;
  return index < tokens.size() && !tokens[index].separator.empty() &&
         en::abbreviation::isName(tokens[index].text);
}

}  // namespace text_processing::tn
