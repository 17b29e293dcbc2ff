#include "text_processing/src/itn/en/Electronic.hpp"

#include <array>
#include <cctype>
#include <unordered_set>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/DottedNumber.hpp"

namespace text_processing::itn::en::electronic {
namespace {

using Words = std::vector<std::string_view>;

std::optional<char> domainSeparator(std::string_view word) {
  if (word == "dot") return '.';
  if (word == "dash" || word == "hyphen") return '-';
  if (word == "slash") return '/';
  if (word == "colon") return ':';
  return std::nullopt;
}

std::optional<char> digitWord(std::string_view word) {
  static constexpr std::array<std::string_view, 10> kDigits{"zero", "one", "two",   "three", "four",
                                                            "five", "six", "seven", "eight", "nine"};
  if (word == "oh") return '0';
  for (std::size_t i = 0; i < kDigits.size(); ++i) {
    if (word == kDigits[i]) return static_cast<char>('0' + i);
  }
  return std::nullopt;
}

bool lettersOnly(std::string_view word) {
  for (char c : word) {
    if (!text::isAsciiLetter(c)) return false;
  }
  return !word.empty();
}

// A domain as read, and whether its address part (before any words that ended the reading)
// is well formed: labels joined by separators, at least one ".", and each label a single word
// or spelled characters, a word followed only by digits (*example two* is example2).
struct Domain {
  std::string text;
  bool wellFormed = false;
  // Words run together after the first "." (*example dot com now* as example.comnow): the
  // reading has gone past the end of the address.
  bool runsOnPastDot = false;
};

Domain readDomain(const Words& typed, const Words& lower) {
  Domain domain;
  enum class Last { start, separator, character, word };
  Last last = Last::start;
  bool lastWordInLabel = false;  // a plain word has been written in the current label
  bool badLabel = false;
  bool runsOn = false;
  bool sawDot = false;
  auto spoilLabel = [&] {
    badLabel = true;
    runsOn = runsOn || sawDot;
  };
  std::size_t i = 0;
  for (; i < lower.size(); ++i) {
    const auto word = lower[i];
    if (isStopWord(word)) break;
    if (auto separator = domainSeparator(word)) {
      if (last == Last::start || last == Last::separator) spoilLabel();
      domain.text += *separator;
      sawDot = sawDot || *separator == '.';
      last = Last::separator;
      lastWordInLabel = false;
      continue;
    }
    std::optional<char> character;
    const bool afterDigit = last == Last::character && text::isAsciiDigit(domain.text.back());
    if (word == "o" && afterDigit) {
      character = '0';  // between digits "o" is zero: *one o one* is 101
    } else if (word.size() == 1 && (text::isAsciiLetter(word[0]) || text::isAsciiDigit(word[0]))) {
      character = typed[i][0];
    } else if (auto digit = digitWord(word)) {
      character = *digit;
    } else if (lettersOnly(word)) {
      if (last == Last::word || last == Last::character || lastWordInLabel) spoilLabel();
      domain.text += typed[i];
      last = Last::word;
      lastWordInLabel = true;
      continue;
    } else {
      break;
    }
    const bool letter = text::isAsciiLetter(*character);
    if (letter && i + 1 < lower.size() && lower[i + 1].size() >= 2 && lettersOnly(lower[i + 1]) &&
        !domainSeparator(lower[i + 1])) {
      // A spelled letter joins the word after it: *e xample* is example.
      if (last == Last::word || last == Last::character || lastWordInLabel) spoilLabel();
      domain.text += static_cast<char>(std::tolower(static_cast<unsigned char>(*character)));
      domain.text += typed[i + 1];
      ++i;
      last = Last::word;
      lastWordInLabel = true;
      continue;
    }
    // After a plain word only digits may follow within the label.
    if (letter && lastWordInLabel) spoilLabel();
    domain.text += *character;
    last = Last::character;
  }
  domain.wellFormed = sawDot && !badLabel && last != Last::start && last != Last::separator;
  domain.runsOnPastDot = runsOn;
  if (i < lower.size()) {
    if (!domain.text.empty()) domain.text += ' ';
    domain.text += text::join(typed, i);
  }
  return domain;
}

Domain readDomain(std::string_view spoken) {
  const text::Phrase phrase(spoken);
  return readDomain(text::words(phrase.spoken()), text::words(phrase.lower()));
}

// The part before "at". Words run together (*first last* is firstlast) unless a typed word
// holds a full stop. `addressLike` is false when a stop word stands in it or when two plain
// words follow each other without a separator, as in ordinary sentences.
std::string readLocal(const Words& typed, const Words& lower, bool& addressLike) {
  std::string out;
  bool afterDotted = false;
  addressLike = !lower.empty();
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto word = lower[i];
    if (isStopWord(word)) addressLike = false;
    const std::string_view space = afterDotted ? " " : "";
    afterDotted = false;
    if (i == 0 && word == "dot") {
      out += std::string(typed[i]) + " ";
    } else if (word == "dot") {
      out += '.';
    } else if (word == "dash" || word == "hyphen") {
      out += '-';
    } else if (word == "underscore") {
      out += '_';
    } else if (auto digit = word == "o" ? std::optional<char>('0') : digitWord(word)) {
      out += std::string(space) + *digit;
    } else if (word.size() == 1) {
      out += std::string(space) + std::string(typed[i]);
    } else {
      const bool afterSeparator = i == 0 || lower[i - 1] == "dot" || lower[i - 1] == "dash" ||
                                  lower[i - 1] == "hyphen" || lower[i - 1] == "underscore" || !space.empty();
      if (!afterSeparator) addressLike = false;
      out += std::string(space) + std::string(typed[i]);
      afterDotted = typed[i].find('.') != std::string_view::npos;
    }
  }
  return out;
}

struct Beginning {
  std::string_view spoken;
  std::string_view written;
};

constexpr std::array<Beginning, 7> kBeginnings{{{"h t t p s colon slash slash ", "https://"},
                                                {"h t t p colon slash slash ", "http://"},
                                                {"https colon slash slash ", "https://"},
                                                {"http colon slash slash ", "http://"},
                                                {"w w w dot ", "www."},
                                                {"w w w. ", "www."},
                                                {"w w w . ", "www."}}};

std::optional<std::string> email(const text::Phrase& phrase) {
  const std::string_view l = phrase.lower();
  const auto at = l.find(" at ");
  if (at == std::string_view::npos || l.find(" dot ", at + 4) == std::string_view::npos) return std::nullopt;
  const std::string_view localSpoken = phrase.spokenAt(0, at);
  const std::string_view domainSpoken = phrase.spokenAt(at + 4, std::string_view::npos);
  const text::Phrase local(localSpoken);
  bool addressLike = false;
  const std::string name = readLocal(text::words(local.spoken()), text::words(local.lower()), addressLike);
  if (!addressLike || name.empty()) return std::nullopt;
  const Domain domain = readDomain(domainSpoken);
  if (!domain.wellFormed) return std::nullopt;
  return name + "@" + domain.text;
}

// Numbers joined by "dot" from byte `from` of the phrase up to its first stop word; the
// words from that one on follow as the domain reading leaves them.
std::optional<std::string> dottedNumbers(const text::Phrase& phrase, std::size_t from) {
  const auto lower = text::words(phrase.lower().substr(from));
  std::size_t end = 0;
  while (end < lower.size() && !isStopWord(lower[end])) ++end;
  auto numbers = dotted_number::parse(text::join(lower, 0, end));
  if (!numbers || end == lower.size()) return numbers;
  const auto typed = text::words(phrase.spokenAt(from, std::string_view::npos));
  return *numbers + " " + text::join(typed.size() == lower.size() ? typed : lower, end);
}

}  // namespace

bool isStopWord(std::string_view word) {
  static const std::unordered_set<std::string_view> words{
      "or",   "an",   "is",   "in",   "on",    "at",    "to",    "of",    "by",    "as",
      "it",   "be",   "do",   "and",  "the",   "for",   "but",   "not",   "are",   "was",
      "has",  "had",  "did",  "may",  "can",   "with",  "from",  "this",  "that",  "were",
      "been", "have", "does", "will", "would", "could", "might", "shall", "should"};
  return word.size() >= 2 && words.contains(word);
}

std::string parseDomainPartWithCase(std::string_view text) { return readDomain(text).text; }

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view l = phrase.lower();
  if (auto address = email(phrase)) return address;
  for (const auto& beginning : kBeginnings) {
    if (!l.starts_with(beginning.spoken)) continue;
    if (auto numbers = dottedNumbers(phrase, beginning.spoken.size())) {
      return std::string(beginning.written) + *numbers;
    }
    const Domain domain = readDomain(phrase.spokenAt(beginning.spoken.size(), std::string_view::npos));
    if (domain.runsOnPastDot) break;
    return std::string(beginning.written) + domain.text;
  }
  if (l.find(" dot ") == std::string_view::npos) return std::nullopt;
  if (auto numbers = dottedNumbers(phrase, 0)) return numbers;
  const Domain domain = readDomain(phrase.spoken());
  if (!domain.wellFormed) return std::nullopt;
  return domain.text;
}

}  // namespace text_processing::itn::en::electronic
