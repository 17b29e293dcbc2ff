/*
 * Trims a repeated trailing character, rounds numbers, and finds where to cut a text so that the
 * part kept ends naturally and still has enough tokens. The cut search tries sentence ends, then
 * clause marks, then the last space. The first two stages work backward and stop at the first
 * candidate that passes, which is therefore the longest of its stage. Tokens are counted on a
 * whitespace-trimmed copy, but the candidate is returned untrimmed.
 */
#include "Tallow/util/TextHelpers.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <set>

#include "platform/core/Unicode.hpp"

namespace tallow {
namespace {

const std::set<std::string> kSentenceEnders = {".", "!", "?", "\u2026", "\u3002", "\uFF01", "\uFF1F"};
const std::set<std::string> kClauseBreakers = {",", ";", ":", "-", "\u2013"};
const std::set<std::string> kClosers = {"\"", "'", "\u201D", "\u2019", ")", "]", "}", "\u00BB", "\u300D"};

bool isLineBreak(const std::string& character) {
  const auto scalars = platform::unicode::decodeUtf8(character);
  if (scalars.empty()) return false;
  // A CR LF pair is one grapheme cluster, so looking at its first scalar is enough to recognize
  // it.
  const char32_t c = scalars.front();
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceCharacter(const std::string& character) {
  const auto scalars = platform::unicode::decodeUtf8(character);
  return !scalars.empty() && platform::unicode::isWhitespace(scalars.front());
}

std::string joined(const std::vector<std::string>& characters, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += characters[i];
  return out;
}

}  // namespace

std::string trimmingFromEnd(const std::string& text, const std::string& character, int upto) {
  if (upto <= 0) return text;
  std::vector<std::string> characters = platform::unicode::graphemeClusters(text);
  // Both sides are normalized, so a composed U+00E9 equals "e" followed by U+0301.
  const std::string wanted = platform::unicode::normalizeNfc(character);
  int removed = 0;
  while (removed < upto && !characters.empty() &&
         platform::unicode::normalizeNfc(characters.back()) == wanted) {
    characters.pop_back();
    ++removed;
  }
  return joined(characters, characters.size());
}

float rounded(float value, int decimals) {
  const float factor = std::pow(10.0f, static_cast<float>(decimals));
  // For 3.14159 and 2 decimals the factor is 100: 314.159 rounds to 314, giving about 3.14. Halves
  // round away from zero.
  return std::round(value * factor) / factor;
}

std::optional<std::string> lastNaturalBoundary(
    const std::string& text, std::int64_t minTokenCount,
    const std::function<std::vector<int>(const std::string&)>& encode) {
  const auto passes = [&](const std::string& candidate) {
    const std::string trimmed(platform::unicode::trimWhitespace(candidate));
    return static_cast<std::int64_t>(encode(trimmed).size()) >= minTokenCount;
  };

  // Stage 1: sentences, from the last to the first.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> sentences(
      icu::BreakIterator::createSentenceInstance(icu::Locale(), status));
  // If ICU cannot supply an iterator, the search goes on with clauses.
  if (U_SUCCESS(status) && !text.empty()) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    sentences->setText(unicode);
    std::vector<std::int32_t> ends;
    for (std::int32_t end = sentences->next(); end != icu::BreakIterator::DONE; end = sentences->next()) {
      ends.push_back(end);
    }
    for (std::size_t k = ends.size(); k-- > 0;) {
      std::string candidate;
      // The boundaries count UTF-16 units, so the prefix must be cut from the ICU string and not
      // from the UTF-8 text.
      unicode.tempSubString(0, ends[k]).toUTF8String(candidate);
      // Only the last segment can be unfinished, because the iterator also reports the end of the
      // text as a boundary. In "It rained. Then we" the segment "Then we" is passed over and "It
      // rained. " is tried next.
      if (k + 1 == ends.size()) {
        std::string sentence;
        const std::int32_t start = k == 0 ? 0 : ends[k - 1];
        unicode.tempSubString(start, ends[k] - start).toUTF8String(sentence);
        const auto characters = platform::unicode::graphemeClusters(sentence);
        bool complete = false;
        bool sawLineBreak = false;
        std::size_t i = characters.size();
        // Stepping back over spaces and closing marks lets a sentence ending in a full stop, a
        // quote and a bracket count as complete. A line break met on the way is enough by itself.
        while (i > 0 && (isWhitespaceCharacter(characters[i - 1]) || kClosers.count(characters[i - 1]))) {
          if (isLineBreak(characters[i - 1])) sawLineBreak = true;
          --i;
        }
        if (sawLineBreak) {
          complete = true;
        } else if (i > 0 && kSentenceEnders.count(characters[i - 1])) {
          complete = true;
        }
        if (!complete) continue;
      }
      if (passes(candidate)) return candidate;
    }
  }

  // Stage 2: clauses.
  const auto characters = platform::unicode::graphemeClusters(text);
  // The index is unsigned and counts the characters kept, so the loop ends at 1 and does not wrap
  // below zero.
  for (std::size_t i = characters.size(); i >= 1; --i) {
    if (!kClauseBreakers.count(characters[i - 1])) continue;
    // A mark counts only before whitespace or at the end, which keeps "3,5" and "well-known"
    // whole.
    if (i != characters.size() && !isWhitespaceCharacter(characters[i])) continue;
    const std::string candidate = joined(characters, i);
    if (passes(candidate)) return candidate;
  }

  // Stage 3: the last space.
  const std::size_t space = text.rfind(' ');
  if (space == std::string::npos) return std::nullopt;
  // The cut falls before the space, and no earlier space is tried if this prefix is too short.
  const std::string candidate = text.substr(0, space);
  if (passes(candidate)) return candidate;
  return std::nullopt;
}

}  // namespace tallow
