/*
 * Turns UTF-8 vocabulary text into terms in a single pass over its lines. The bytes are checked
 * and decoded to code points first, so splitting and trimming never cut a character in two. Each
 * line is then trimmed, divided at its first colon and passed through the sanitizer, and a term is
 * built only if text remains after that.
 */
#include "Rivulet/vocabulary/SimpleVocabularyFormat.hpp"

#include <string>

#include "Rivulet/vocabulary/VocabularyTermSanitizer.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::SimpleVocabularyFormat {
namespace {

constexpr float kSimpleFormatWeight = 10.0f;

bool isLineBreak(char32_t c) {
  // CR LF needs no case of its own: the CR ends the line, and the LF then ends an empty one, which
  // is dropped.
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<std::u32string> lines(const std::u32string& text) {
  std::vector<std::u32string> result;
  std::u32string current;
  for (const char32_t c : text) {
    if (isLineBreak(c)) {
      if (!current.empty()) result.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before it collects the next
      // line.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) result.push_back(std::move(current));
  return result;
}

template <typename Predicate>
std::u32string trimmed(std::u32string_view text, Predicate isBlank) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return std::u32string(text.substr(start, end - start));
}

bool isWhitespaceOrNewline(char32_t c) { return platform::unicode::isWhitespace(c); }
bool isSpaceOrTab(char32_t c) { return platform::unicode::isSpaceOrTab(c); }

std::string sanitized(const std::u32string& text) {
  return VocabularyTermSanitizer::sanitize(platform::unicode::encodeUtf8(text)).sanitized;
}

// For " NY, Big Apple" the first comma is at 3, giving "NY"; the search resumes at 4, finds no
// comma, and the end of the text (14) closes "Big Apple". Empty pieces are dropped, and text
// without a usable alias gives nullopt, not an empty list.
std::optional<std::vector<std::string>> aliasesOf(std::u32string_view text) {
  std::vector<std::string> aliases;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(U',', start), text.size());
    const std::u32string piece = trimmed(text.substr(start, comma - start), isSpaceOrTab);
    if (!piece.empty()) {
      std::string alias = sanitized(piece);
      if (!alias.empty()) aliases.push_back(std::move(alias));
    }
    start = comma + 1;
  }
  if (aliases.empty()) return std::nullopt;
  return aliases;
}

}  // namespace

// An empty or comment-only input is valid and gives an empty list; nullopt is kept for bad
// encoding.
std::optional<std::vector<CustomVocabularyTerm>> parse(std::string_view bytes) {
  if (!platform::unicode::isValidUtf8(bytes)) return std::nullopt;
  std::vector<CustomVocabularyTerm> terms;
  for (const std::u32string& rawLine : lines(platform::unicode::decodeUtf8(bytes))) {
    const std::u32string line = trimmed(rawLine, isWhitespaceOrNewline);
    // The test follows trimming, so an indented "#" also marks a comment. The emptiness test must
    // come first because front() needs a character.
    if (line.empty() || line.front() == U'#') continue;
    const std::size_t colon = line.find(U':');
    std::u32string termText = line;
    std::optional<std::vector<std::string>> aliases;
    if (colon != std::u32string::npos) {
      termText = trimmed(std::u32string_view(line).substr(0, colon), isSpaceOrTab);
      aliases = aliasesOf(std::u32string_view(line).substr(colon + 1));
    }
    std::string text = sanitized(termText);
    // A line such as ": NY" has no term, so its aliases are dropped with it.
    if (text.empty()) continue;
    terms.emplace_back(std::move(text), kSimpleFormatWeight, std::move(aliases));
  }
  return terms;
}

}  // namespace rivulet::SimpleVocabularyFormat
