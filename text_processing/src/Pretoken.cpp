/*
 * Turns a sentence into tokens and glues pieces back into text. The way in decodes the UTF-8 once,
 * walks the runs between white space and hands each to cutWord, which appends its pieces in
 * reading order to one shared token list. The way out works on UTF-8 bytes, one piece per call,
 * and looks at the end of the output built so far to decide whether a space is due.
 */
#include "text_processing/src/Pretoken.hpp"

#include "platform/core/Unicode.hpp"

namespace text_processing {
namespace {

using platform::unicode::isWhitespace;

// Quotation marks outside ASCII come off a word's edges as the ASCII ones do (inside a word
// the right single quote is an apostrophe and stays).
constexpr std::u32string_view kEdgeCharacters =
    U"!\"(),.:;?[]{}`\u201C\u201D\u201E\u00AB\u00BB\u2039\u203A\u2018\u2019";
constexpr std::u32string_view kInnerSplitCharacters = U"!'()?[]{}\u00A7\u2013";

bool isEdge(char32_t c) { return kEdgeCharacters.find(c) != std::u32string_view::npos; }
bool isInnerSplit(char32_t c) { return kInnerSplitCharacters.find(c) != std::u32string_view::npos; }

// Appends one word's tokens; the first of them takes `separator`.
void cutWord(std::u32string_view word, std::string_view separator, std::vector<Pretoken>& tokens) {
  auto push = [&](std::u32string_view piece) {
    tokens.push_back(Pretoken{platform::unicode::encodeUtf8(piece), separator});
    // Later pieces of the same word carry no separator, which is how they are told from a new
    // word.
    separator = "";
  };
  std::size_t start = 0;
  while (start < word.size() && isEdge(word[start])) push(word.substr(start++, 1));
  if (start == word.size()) return;
  // Closing marks are only measured here and pushed last, after the middle, so that the tokens
  // keep the order of the text.
  std::size_t end = word.size();
  while (end > start && isEdge(word[end - 1])) --end;

  std::size_t pieceStart = start;
  for (std::size_t i = start; i < end; ++i) {
    if (!isInnerSplit(word[i])) continue;
    // Split characters side by side leave nothing between them, and no empty token may be pushed:
    // "a?!b" gives "a", "?", "!", "b".
    if (i > pieceStart) push(word.substr(pieceStart, i - pieceStart));
    push(word.substr(i, 1));
    pieceStart = i + 1;
  }
  if (end > pieceStart) push(word.substr(pieceStart, end - pieceStart));
  for (std::size_t i = end; i < word.size(); ++i) push(word.substr(i, 1));
}

bool isAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool endsWithClosingMark(const std::string& output) {
  if (output.empty()) return false;
  // The en dash takes three bytes in UTF-8, so it is compared as a string and not through the last
  // byte.
  if (output.ends_with("\u2013")) return true;
  const char last = output.back();
  return last == '!' || last == ')' || last == '?' || last == ']' || last == '}';
}

}  // namespace

std::vector<Pretoken> pretokenize(std::string_view text) {
  const std::u32string decoded = platform::unicode::decodeUtf8(text);
  std::vector<Pretoken> tokens;
  std::size_t i = 0;
  bool firstWord = true;
  while (i < decoded.size()) {
    while (i < decoded.size() && isWhitespace(decoded[i])) ++i;
    const std::size_t start = i;
    while (i < decoded.size() && !isWhitespace(decoded[i])) ++i;
    // White space at the end of the text leaves an empty run, not a word.
    if (i == start) break;
    cutWord(std::u32string_view(decoded).substr(start, i - start), firstWord ? "" : " ", tokens);
    firstWord = false;
  }
  return tokens;
}

void pushDetokenized(std::string& output, std::string_view separator, std::string_view text) {
  if (!separator.empty()) {
    output += separator;
  } else if (!text.empty() && isAsciiAlphanumeric(text.front()) && endsWithClosingMark(output)) {
    output += ' ';
  }
  output += text;
}

}  // namespace text_processing
