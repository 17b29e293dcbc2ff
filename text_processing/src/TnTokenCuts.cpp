#include "text_processing/src/TnTokenCuts.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "text_processing/src/tn/en/Digits.hpp"

namespace text_processing::tn {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kCurlyApostrophe = "\u2019";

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

// A dotted acronym to the end of `text`, its last stop perhaps cut off already: "U.S.", "U.S".
bool isDottedAcronym(std::string_view text) {
  if (text.size() < 3) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (!en::isUpper(text[i]) || (i + 1 < text.size() && text[i + 1] != '.')) return false;
  }
  return true;
}

// Where a word's full stop runs into a dotted acronym ("ended.U.S."): the stop ends the
// sentence and the acronym starts the next word.
std::size_t nextStopBeforeAcronym(std::string_view text, std::size_t from) {
  for (std::size_t i = text.find('.', from); i != std::string_view::npos; i = text.find('.', i + 1)) {
    if (i >= 2 && en::isLower(text[i - 1]) && en::isLower(text[i - 2]) && isDottedAcronym(text.substr(i + 1)))
      return i;
  }
  return std::string_view::npos;
}

// Whether the piece of `text` between the commas around `comma` holds a colon: a clock time
// ("10:30,11:00"), where no comma groups digits.
bool besideTime(std::string_view text, std::size_t comma) {
  const std::size_t before = text.rfind(',', comma - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t end = std::min(text.find(',', comma + 1), text.size());
  return text.substr(start, end - start).find(':') != std::string_view::npos;
}

// Where the next comma of `text` at or after `from` joins two words: any comma but one
// between two digits, which groups thousands ("12,500") or lists digits ("1,2,3"), unless it
// stands beside a time.
std::size_t nextGluingComma(std::string_view text, std::size_t from) {
  for (std::size_t i = text.find(',', from); i != std::string_view::npos; i = text.find(',', i + 1)) {
    const bool digits = i > 0 && i + 1 < text.size() && en::isDigit(text[i - 1]) && en::isDigit(text[i + 1]);
    if (!digits || besideTime(text, i)) return i;
  }
  return std::string_view::npos;
}

// Where a word's colon runs into a number or an amount ("Prices:$5", "Note:5"): the colon
// ends the word. After digits it is a time's or a ratio's, inside an address a port's.
std::size_t nextGluingColon(std::string_view text, std::size_t from) {
  const std::size_t i = text.find(':', from);
  if (i == std::string_view::npos || i + 1 >= text.size() || !en::isLetters(text.substr(0, i)))
    return std::string_view::npos;
  return en::isDigit(text[i + 1]) || text[i + 1] == '$' ? i : std::string_view::npos;
}

// Cuts every token where `next(text, from)` finds a mark (its position and length): the mark
// becomes a token glued to the piece before it, and the piece after it gets `after` as its
// separator.
template <typename Next>
void cutAt(std::vector<Pretoken>& tokens, Next next, std::string_view after) {
  std::vector<Pretoken> cut;
  cut.reserve(tokens.size());
  for (auto& token : tokens) {
    const std::string_view text = token.text;
    auto [at, length] = next(text, 1);
    if (isMarkup(text) || at == std::string_view::npos || at + length >= text.size()) {
      cut.push_back(std::move(token));
      continue;
    }
    std::size_t start = 0;
    std::string_view separator = token.separator;
    while (at != std::string_view::npos && at + length < text.size()) {
      if (at > start) {
        cut.push_back(Pretoken{std::string(text.substr(start, at - start)), separator});
        separator = "";
      }
      cut.push_back(Pretoken{std::string(text.substr(at, length)), separator});
      separator = after;
      start = at + length;
      std::tie(at, length) = next(text, start + 1);
    }
    cut.push_back(Pretoken{std::string(text.substr(start)), separator});
  }
  tokens = std::move(cut);
}

// Markup tags and the stretches of text between them; `true` marks a tag.
std::vector<std::pair<std::string_view, bool>> markupPieces(std::string_view text) {
  std::vector<std::pair<std::string_view, bool>> pieces;
  std::size_t start = 0;
  for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) break;
    const std::string_view tag = text.substr(open, close - open + 1);
    if (!isMarkup(tag)) continue;
    if (open > start) pieces.emplace_back(text.substr(start, open - start), false);
    pieces.emplace_back(tag, true);
    start = close + 1;
    open = close;
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start), false);
  return pieces;
}

}  // namespace

bool isEllipsis(std::string_view text) {
  if (text == kEllipsis) return true;
  return text.size() >= 2 && text.find_first_not_of('.') == std::string_view::npos;
}

bool isMarkup(std::string_view token) {
  if (token.size() < 3 || token.front() != '<' || token.back() != '>') return false;
  std::string_view name = token.substr(1, token.size() - 2);
  if (name.front() == '/') name.remove_prefix(1);
  if (name.empty() || !en::isLetter(name.front())) return false;
  return name.find_first_of("<>") == std::string_view::npos;
}

std::vector<Pretoken> tnPretokenize(std::string_view text) {
  // A tag stands apart from what it encloses, which is read as any other text.
  std::vector<Pretoken> tokens;
  for (const auto& [piece, tag] : markupPieces(text)) {
    const std::string_view separator = tokens.empty() ? "" : " ";
    if (tag) {
      tokens.push_back(Pretoken{std::string(piece), separator});
      continue;
    }
    const std::size_t first = tokens.size();
    for (auto& token : pretokenize(piece)) tokens.push_back(std::move(token));
    if (first < tokens.size()) tokens[first].separator = separator;
  }
  // "114...48": the piece after an ellipsis starts a word of its own.
  cutAt(tokens, nextEllipsis, " ");
  // "7pm,9A.M.", "Go,go,15!": a comma with no space after it still ends a word.
  cutAt(
      tokens,
      [](std::string_view t, std::size_t from) {
        const std::size_t at = nextGluingComma(t, from);
        return std::pair<std::size_t, std::size_t>{at, 1};
      },
      " ");
  cutAt(
      tokens,
      [](std::string_view t, std::size_t from) {
        return std::pair<std::size_t, std::size_t>{nextStopBeforeAcronym(t, from), 1};
      },
      " ");
  cutAt(
      tokens,
      [](std::string_view t, std::size_t from) {
        return std::pair<std::size_t, std::size_t>{nextGluingColon(t, from), 1};
      },
      " ");
  // "3rd’s" as "3rd's": the curly apostrophe splits a word as the straight one does.
  cutAt(
      tokens,
      [](std::string_view t, std::size_t from) {
        const std::size_t at = t.find(kCurlyApostrophe, from);
        return std::pair<std::size_t, std::size_t>{at, kCurlyApostrophe.size()};
      },
      "");
  return tokens;
}

}  // namespace text_processing::tn
