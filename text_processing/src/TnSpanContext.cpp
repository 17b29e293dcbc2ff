#include "text_processing/src/TnSpanContext.hpp"

#include <string_view>
#include <tuple>
#include <utility>

#include "text_processing/src/tn/en/Abbreviation.hpp"

namespace text_processing::tn {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool isEllipsis(std::string_view text) {
  if (text == kEllipsis) return true;
  return text.size() >= 2 && text.find_first_not_of('.') == std::string_view::npos;
}

// Where the next inner ellipsis of `text` begins at or after `from`, and its length.
std::pair<std::size_t, std::size_t> nextEllipsis(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text.substr(i, kEllipsis.size()) == kEllipsis) return {i, kEllipsis.size()};
    if (text[i] != '.') continue;
    std::size_t end = i;
    while (end < text.size() && text[end] == '.') ++end;
    if (end - i >= 2) return {i, end - i};
    i = end - 1;
  }
  return {std::string_view::npos, 0};
}

}  // namespace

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
  if (index < tokens.size() && tokens[index].text == "." && tokens[index].separator.empty()) ++index;
  return index < tokens.size() && !tokens[index].separator.empty() &&
         en::abbreviation::isName(tokens[index].text);
}

void splitEllipses(std::vector<Pretoken>& tokens) {
  std::vector<Pretoken> cut;
  cut.reserve(tokens.size());
  for (auto& token : tokens) {
    const std::string_view text = token.text;
    auto [at, length] = nextEllipsis(text, 1);
    if (at == std::string_view::npos || at + length == text.size()) {
      cut.push_back(std::move(token));
      continue;
    }
    std::size_t start = 0;
    std::string_view separator = token.separator;
    while (at != std::string_view::npos && at + length < text.size()) {
      cut.push_back(Pretoken{std::string(text.substr(start, at - start)), separator});
      cut.push_back(Pretoken{std::string(text.substr(at, length)), ""});
      separator = " ";
      start = at + length;
      std::tie(at, length) = nextEllipsis(text, start + 1);
    }
    cut.push_back(Pretoken{std::string(text.substr(start)), separator});
  }
  tokens = std::move(cut);
}

}  // namespace text_processing::tn
