/*
 * Turns English text into one phoneme string. Normalized text is cut into raw tokens, which
 * entries groups into words, hyphenated compounds and marks. phonemizeNormalized collects words
 * into a clause until a mark closes it, has the pronouncer speak the clause as a whole, and writes
 * the mark behind it. Token positions travel along, because whether neighbours touch decides how
 * hyphens and inner marks are read.
 */
#include "Rivulet/tts/luxtts/LuxTtsG2p.hpp"

#include <unicode/uchar.h>

#include <optional>

#include "Rivulet/tts/luxtts/LuxTtsEnglishNormalizer.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsWordFallback.hpp"
#include "Rivulet/tts/luxtts/detail/LuxTtsCharacters.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using Item = LuxTtsClauseItem;
using RawToken = LuxTtsG2p::RawToken;

bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

// Empty text gives the null character, which is neither a letter nor a digit.
char32_t firstScalar(std::string_view text) {
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  return scalars.empty() ? U'\0' : scalars.front();
}

// Checks both files before loading, so that a missing one is reported as tokenizerFailed. The
// error_code overload keeps the checks themselves from throwing.
std::shared_ptr<const LuxTtsLexicon> bundledLexicon() {
  const auto folder = platform::BundleInfo::main().resourceDirectory;
  std::error_code error;
  if (!folder || !std::filesystem::is_regular_file(*folder / LuxTtsLexicon::lexiconFileName, error) ||
      !std::filesystem::is_regular_file(*folder / LuxTtsLexicon::auxFileName, error))
    throw LuxTtsError::tokenizerFailed("bundled G2P resources missing");
  return std::make_shared<const LuxTtsLexicon>(*folder / LuxTtsLexicon::lexiconFileName,
                                               *folder / LuxTtsLexicon::auxFileName);
}

// One element of the token stream: an item, or a punctuation or symbol token.
struct Entry {
  // Set for a word or compound; when it is empty, punct holds the mark instead.
  std::optional<Item> item;
  std::string punct;
  // Offsets in scalars, end exclusive, so two entries touch when one's end equals the other's
  // start.
  std::size_t start = 0, end = 0;
};

std::vector<Entry> entries(const std::vector<RawToken>& tokens) {
  const auto startsWithLetter = [](const RawToken& token) { return isLetter(firstScalar(token.text)); };
  std::vector<Entry> out;
  for (std::size_t k = 0; k < tokens.size();) {
    const RawToken& token = tokens[k];
    const char32_t first = firstScalar(token.text);
    // True only when the hyphen touches both sides and a letter follows. "twenty-one" becomes one
    // item spanning both parts, while "a - b" stays three entries.
    const auto hyphenFollows = [&](std::size_t at) {
      return at + 2 < tokens.size() && tokens[at + 1].text == "-" && tokens[at + 1].start == tokens[at].end &&
             tokens[at + 2].start == tokens[at + 1].end && startsWithLetter(tokens[at + 2]);
    };
    if (isLetter(first) && hyphenFollows(k)) {
      std::vector<std::string> parts{token.text};
      std::size_t last = k;
      while (hyphenFollows(last)) {
        last += 2;
        parts.push_back(tokens[last].text);
      }
      out.push_back({Item::hyph(std::move(parts)), {}, token.start, tokens[last].end});
      k = last + 1;
      continue;
    }
    if (isLetter(first) || isDigit(first))
      out.push_back({Item::word(token.text), {}, token.start, token.end});
    else
      out.push_back({std::nullopt, token.text, token.start, token.end});
    ++k;
  }
  return out;
}

// The eight marks that set a break before the next word of a clause.
bool isBreakMark(std::string_view p) {
  return p == "\"" || p == "'" || p == "(" || p == ")" || p == "[" || p == "]" || p == "\u00AB" ||
         p == "\u00BB";
}

}  // namespace

LuxTtsG2p::LuxTtsG2p() : LuxTtsG2p(bundledLexicon()) {}

LuxTtsG2p::LuxTtsG2p(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile)
    : LuxTtsG2p(std::make_shared<const LuxTtsLexicon>(lexiconFile, auxFile)) {}

// pronouncer_ is built from *lexicon_, so lexicon_ must be declared before it in the class, and
// the pointer must not be null.
LuxTtsG2p::LuxTtsG2p(std::shared_ptr<const LuxTtsLexicon> lexicon)
    : lexicon_(std::move(lexicon)), pronouncer_(*lexicon_) {}

std::string LuxTtsG2p::oovPron(std::string_view word) const {
  return LuxTtsWordFallback::oovPron(*lexicon_, word);
}

// Runs of ASCII letters keep their apostrophes, so "don't" is one token, and digits form runs too.
// Any other character that is not whitespace becomes a token of its own.
std::vector<RawToken> LuxTtsG2p::rawTokens(std::string_view text) {
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  std::vector<RawToken> tokens;
  for (std::size_t i = 0; i < scalars.size();) {
    const char32_t c = scalars[i];
    if (platform::unicode::isWhitespace(c)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (isAsciiLetter(c))
      while (end < scalars.size() && (isAsciiLetter(scalars[end]) || scalars[end] == U'\'')) ++end;
    else if (isDigit(c))
      while (end < scalars.size() && isDigit(scalars[end])) ++end;
    tokens.push_back(
        {platform::unicode::encodeUtf8(std::u32string_view(scalars).substr(i, end - i)), i, end});
    i = end;
  }
  return tokens;
}

std::string LuxTtsG2p::phonemize(std::string_view text) const {
  return phonemizeNormalized(LuxTtsEnglishNormalizer::normalize(text));
}

std::string LuxTtsG2p::phonemizeNormalized(std::string_view text) const {
  const std::vector<Entry> list = entries(rawTokens(text));
  std::vector<Item> items;
  std::vector<bool> breaks;
  bool pendingBreak = false;
  std::string output;
  // Speaks the collected clause and empties both lists. items and breaks must stay the same
  // length, one flag per item, so each push to one needs a push to the other.
  const auto flush = [&] {
    if (!items.empty()) {
      std::string clause;
      for (const std::string& pron : pronouncer_.phonemizeClause(items, true, breaks)) {
        if (pron.empty()) continue;
        if (!clause.empty()) clause += ' ';
        clause += pron;
      }
      output += clause;
    }
    items.clear();
    breaks.clear();
  };

  for (std::size_t k = 0; k < list.size(); ++k) {
    const Entry& entry = list[k];
    if (entry.item) {
      items.push_back(*entry.item);
      breaks.push_back(pendingBreak);
      pendingBreak = false;
      continue;
    }
    std::string p = entry.punct;
    if (p == "\u2014" || p == "\u2013") p = ";";
    // A mark is inner when it touches an entry on both sides, as the full stop in "example.com"
    // does. An inner full stop or exclamation mark is spoken as a word, an inner comma is dropped,
    // and an inner question mark ends the clause without being written.
    const bool inner =
        k > 0 && list[k - 1].end == entry.start && k + 1 < list.size() && list[k + 1].start == entry.end;
    if (luxtts_detail::isClausePunctuation(p) || p == "\u2026") {
      if (inner && p == ".") {
        items.push_back(Item::literal("d\u02C8\u0251\u02D0t"));
        breaks.push_back(false);
      } else if (inner && p == "!") {
        items.push_back(Item::literal("\u02C8\u025Bkskl\u0259m\u02CCe\u026A\u0283\u0259n"));
        breaks.push_back(false);
      } else if (inner && p == ",") {
      } else if (inner && p == "?") {
        flush();
        pendingBreak = false;
      } else {
        flush();
        // An ellipsis ends the clause but leaves no mark in the output.
        if (p != "\u2026") output += p;
        if (p == "," || p == ";" || p == ":") output += ' ';
        pendingBreak = false;
      }
    } else if (isBreakMark(p)) {
      // A mark before the clause's first word sets no break, as there is nothing to separate yet.
      if (!items.empty()) pendingBreak = true;
    }
  }
  // Speaks a last clause that no mark has closed.
  flush();

  // Working on bytes is enough here, since no byte of a multi-byte UTF-8 character equals a space.
  // The trim also removes the space written after a closing comma.
  std::string collapsed;
  for (char c : output)
    if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
  return std::string(platform::unicode::trimWhitespace(collapsed));
}

}  // namespace rivulet
