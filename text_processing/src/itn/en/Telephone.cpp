/*
 * Turns spoken digits, letters and number words into phone numbers, dotted groups, social security
 * numbers and product codes. parse() picks the form by a fixed order of tests: a " dot " or an
 * "ssn" settles the form at once, then a spelled code is tried, and after that a digit-like word
 * leads to parsePhoneNumber(). The dotted, social security and phone forms get their digits from
 * readDigits(), which works on lower-case words; code() has a loop of its own that keeps letters
 * and numbers in their spoken order.
 */
#include "text_processing/src/itn/en/Telephone.hpp"

#include <array>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::telephone {
namespace {

using Words = std::vector<std::string_view>;

std::optional<cardinal::Int> number(std::string_view words) { return cardinal::wordsToNumber(words); }

std::string pair(std::string_view first, std::string_view second) {
  return std::string(first) + " " + std::string(second);
}

// The letter o is left out, so code() does not add it to a run of letters but sends it through the
// number checks.
bool isSingleLetter(std::string_view lowerWord) {
  return lowerWord.size() == 1 && text::isAsciiLetter(lowerWord[0]) && lowerWord[0] != 'o';
}

bool isNumberWord(std::string_view word) { return wordToDigit(word) || isTensWord(word) || isTeenWord(word); }

// Reads `words` into digits. The dotted form reads its pieces with `dotted` on: no "triple",
// and a word is joined with the next whenever the two read as one number.
std::optional<std::string> readDigits(const Words& words, bool dotted) {
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto word = words[i];
    const bool hasNext = i + 1 < words.size();
    // The word after "double" must have a value: "double five" adds 55, "double twenty" adds 2020.
    // The extra ++i steps over that word, which would otherwise be read a second time.
    if (word == "double" && hasNext) {
      if (auto digit = wordToDigit(words[i + 1])) {
        digits += std::string(2, *digit);
        ++i;
        continue;
      }
      if (auto value = number(words[i + 1])) {
        digits += cardinal::toString(*value) + cardinal::toString(*value);
        ++i;
        continue;
      }
    }
    if (!dotted && word == "triple" && hasNext) {
      if (auto digit = wordToDigit(words[i + 1])) {
        digits += std::string(3, *digit);
        ++i;
        continue;
      }
    }
    // Single digits are taken before any joining, so "one ninety two" gives 1 and then 92,
    // together 192.
    if (auto digit = wordToDigit(word)) {
      digits += *digit;
      continue;
    }
    auto value = number(word);
    if (hasNext) {
      auto joined = number(pair(word, words[i + 1]));
      // Outside the dotted form a pair counts only if it changes the value of its first word:
      // "twenty three" is 23, not 20, and uses up both words. If the value stays the same, the
      // second word is left for the next round.
      if (joined && (dotted || (value && *joined != *value))) {
        digits += cardinal::toString(*joined);
        ++i;
        continue;
      }
    }
    if (value) digits += cardinal::toString(*value);
  }
  // A text without any value gives nothing rather than an empty string; dotted() and
  // parsePhoneNumber() give up on that.
  if (digits.empty()) return std::nullopt;
  return digits;
}

// Splits by length without adding or losing a digit: 2079460000 becomes 207-946-0000. Lengths 4 to
// 6, 8 and 9 get one hyphen after the third digit.
std::string group(const std::string& d) {
  const std::size_t n = d.size();
  if (n <= 3) return d;
  if (n == 7) return d.substr(0, 3) + "-" + d.substr(3);
  if (n == 10) return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6);
  if (n == 11) return d.substr(0, 1) + " " + d.substr(1, 3) + "-" + d.substr(4, 3) + "-" + d.substr(7);
  // The third part takes what is left, so 13 digits split into 3, 4, 2 and 4. The lengths are
  // unsigned: n - 11 would wrap round for a shorter number, hence the test first.
  if (n >= 12)
    return d.substr(0, 3) + " " + d.substr(3, 4) + " " + d.substr(7, n - 11) + " " + d.substr(n - 4);
  return d.substr(0, 3) + "-" + d.substr(3);
}

// Each piece between the dots must give digits, or the whole text is refused. "one ninety two dot
// one sixty eight dot one dot one" gives 192.168.1.1.
std::optional<std::string> dotted(std::string_view t) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto at = t.find(" dot ", start);
    const auto piece = t.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    const auto words = text::words(piece);
    if (words.empty()) return std::nullopt;
    auto digits = readDigits(words, true);
    if (!digits) return std::nullopt;
    pieces.push_back(std::move(*digits));
    if (at == std::string_view::npos) break;
    // Five is the length of " dot " with both blanks.
    start = at + 5;
  }
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "." : "") + pieces[i];
  return out;
}

// Expects a phrase that holds "ssn", which parse() has checked. At least nine digits are needed to
// fill the groups of 3, 2 and 4. The keyword keeps its typed case, and "is" is written even when
// it was not spoken: "SSN one two three four five six seven eight nine" gives SSN is 123-45-6789.
std::optional<std::string> ssn(const text::Phrase& phrase) {
  const std::string_view t = phrase.lower();
  const auto p = t.find("ssn");
  std::string_view after = text::trim(t.substr(p + 3));
  if (after.starts_with("is ")) after.remove_prefix(3);
  auto digits = parseDigitSequenceWithDouble(after);
  if (!digits || digits->size() < 9) return std::nullopt;
  const std::string formatted =
      digits->substr(0, 3) + "-" + digits->substr(3, 2) + "-" + digits->substr(5, 4);
  const std::string keyword(phrase.spokenAt(p, 3));
  if (p == 0) return keyword + " is " + formatted;
  return std::string(text::trim(t.substr(0, p))) + " " + keyword + " is " + formatted;
}

// Spelled letters and numbers: *r t x thirty ninety* is RTX 3090, *one a two* is 1a2.
std::optional<std::string> code(const text::Phrase& phrase) {
  const auto typed = text::words(phrase.spoken());
  const auto lower = text::words(phrase.lower());
  // One index serves both lists below, lower[i] for the tests and typed[i] for words copied as
  // they were, so their counts must agree.
  if (typed.size() != lower.size() || lower.size() < 2) return std::nullopt;
  bool anyLetter = false;
  bool anyNumber = false;
  bool allCodeWords = true;
  for (auto word : lower) {
    anyLetter = anyLetter || isSingleLetter(word);
    anyNumber = anyNumber || isNumberWord(word);
    allCodeWords = allCodeWords && (isSingleLetter(word) || isNumberWord(word));
  }
  if (!anyLetter || !anyNumber) return std::nullopt;
  // A text that starts with a digit word and holds only letters and number words is written
  // without blanks: "two b four" is 2b4.
  const bool compact = wordToDigit(lower[0]).has_value() && allCodeWords;

  std::string out;
  std::string run;
  bool lastWasNumber = false;
  // Writes the collected letters and empties the run. Blanks go around it unless the text is
  // compact or a number came just before: "r t x thirty ninety t i" gives RTX 3090ti. A lone x
  // takes no blank after it, so "x thirty" gives x30.
  auto flush = [&](bool spaceAfter) {
    if (run.empty()) return;
    const bool spaced = !compact && !lastWasNumber;
    if (spaced && !out.empty() && !out.ends_with(' ')) out += ' ';
    out += shouldUppercaseAbbrev(run) ? text::upper(run) : run;
    if (spaceAfter && spaced && run != "x") out += ' ';
    run.clear();
  };
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto word = lower[i];
    if (isSingleLetter(word)) {
      run += word;
      continue;
    }
    flush(true);
    if (i + 1 < lower.size()) {
      const auto next = lower[i + 1];
      std::optional<cardinal::Int> joined;
      if (isTensWord(word) && isTensWord(next)) {
        // Thirty and ninety give 30 / 10 * 1000 + 90 = 3090. The results are used unchecked, so
        // number() must be able to read each word that counts as tens or teen.
        joined = *number(word) / 10 * 1000 + *number(next);
      } else if (isTeenWord(word) && isTensWord(next)) {
        // Sixteen and sixty give 16 * 100 + 60 = 1660.
        joined = *number(word) * 100 + *number(next);
      } else if (isTensWord(word)) {
        auto value = number(pair(word, next));
        // The pair must be worth more than its first word; otherwise the next word added nothing
        // and must not be swallowed.
        if (value && *value > *number(word)) joined = value;
      }
      if (joined) {
        out += cardinal::toString(*joined);
        ++i;
        lastWasNumber = true;
        continue;
      }
    }
    if (auto digit = wordToDigit(word)) {
      out += *digit;
      lastWasNumber = true;
      continue;
    }
    if (auto value = number(word); value && *value >= 10 && *value <= 99) {
      out += cardinal::toString(*value);
      lastWasNumber = true;
      continue;
    }
    if (!out.empty() && !out.ends_with(' ')) out += ' ';
    out += typed[i];
    lastWasNumber = false;
  }
  flush(false);
  // A text that comes out unchanged counts as not read, so parse() can go on to the phone form.
  if (out.empty() || out == phrase.spoken()) return std::nullopt;
  return out;
}

bool isTrigger(std::string_view word) {
  return wordToDigit(word) || word == "double" || word == "triple" || isTeenWord(word) || isTensWord(word);
}

// True when the numbers are all tens and teens ("twenty one" counts as one), with no digit
// spoken on its own and no "double" or "triple".
bool spokenInGroups(const std::vector<std::string_view>& words) {
  bool groups = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (isTeenWord(words[i]) || isTensWord(words[i])) {
      groups = true;
      continue;
    }
    const auto digit = wordToDigit(words[i]);
    // In "twenty one" the unit belongs to the tens word right before it; in "twenty one two" the
    // last word is a digit on its own and the answer is false. Zero does not complete a tens word.
    const bool unitOfTens = digit && *digit != '0' && i > 0 && isTensWord(words[i - 1]);
    if ((digit && !unitOfTens) || words[i] == "double" || words[i] == "triple") return false;
  }
  return groups;
}

}  // namespace

std::optional<char> wordToDigit(std::string_view word) { return cardinal::singleDigitChar(word); }

bool isTeenWord(std::string_view word) {
  auto value = cardinal::onesValue(word);
  // onesValue() also holds words below ten, which this bound keeps out.
  return value && *value >= 10;
}

bool isTensWord(std::string_view word) { return cardinal::tensValue(word).has_value(); }

bool hasScaleWords(std::string_view text) {
  for (auto word : text::words(text)) {
    if (cardinal::scaleValue(word)) return true;
  }
  return false;
}

bool shouldUppercaseAbbrev(std::string_view letters) {
  // The whole run must match, in lower case; other runs stay small, as in "b c five", written bc
  // 5. The count is part of the type, so a ninth entry does not compile until it is raised.
  static constexpr std::array<std::string_view, 8> kAbbreviations{"rx",  "rtx", "gtx", "amd",
                                                                  "cpu", "gpu", "usb", "hdmi"};
  for (auto abbreviation : kAbbreviations) {
    if (letters == abbreviation) return true;
  }
  return false;
}

std::optional<std::string> parseDigitSequenceWithDouble(std::string_view text) {
  const auto words = text::words(text);
  if (words.empty()) return std::nullopt;
  return readDigits(words, false);
}

std::optional<std::string> parsePhoneNumber(std::string_view text) {
  std::string prefix;
  std::string toRead(text);
  const bool plus = text.starts_with("plus ");
  if (plus) {
    const auto words = text::words(text.substr(5));
    std::string code;
    std::size_t used = 0;
    // The country code is tried in three ways: a tens word with the next ("forty four" is 44),
    // then one or two single digits ("four four" is also 44), then a tens word alone. `used`
    // counts the words it took.
    if (words.size() >= 2 && isTensWord(words[0])) {
      auto value = number(pair(words[0], words[1]));
      if (value && *value >= 10 && *value <= 999) {
        code = cardinal::toString(*value);
        used = 2;
      }
    }
    if (used == 0 && !words.empty()) {
      if (auto digit = wordToDigit(words[0])) {
        code = std::string(1, *digit);
        used = 1;
        if (words.size() >= 2) {
          if (auto second = wordToDigit(words[1])) {
            code += *second;
            used = 2;
          }
        }
      } else if (isTensWord(words[0])) {
        auto value = number(words[0]);
        if (value && *value >= 10 && *value <= 99) {
          code = cardinal::toString(*value);
          used = 1;
        }
      }
    }
    // Only the words after the code are read on, or its digits would appear twice. Without a code
    // the whole text is read and no prefix is written.
    if (used > 0) {
      toRead = text::join(words, used);
      prefix = "+" + code;
    }
  }
  auto digits = parseDigitSequenceWithDouble(toRead);
  if (!digits) return std::nullopt;
  if (!plus && digits->size() < 3) return std::nullopt;
  // Fewer digits than a local number, spoken only in tens and teens (*twenty twenty*, *ten
  // thirty*), are a year, a time or a count, not digits to group.
  if (!plus && digits->size() < 7 && spokenInGroups(text::words(toRead))) return std::nullopt;
  const std::string grouped = group(*digits);
  return prefix.empty() ? grouped : prefix + " " + grouped;
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view t = phrase.lower();
  if (t.find(',') != std::string_view::npos || t.find(" point ") != std::string_view::npos)
    return std::nullopt;
  if (t.find(" dot ") != std::string_view::npos) return dotted(t);
  if (t.find("ssn") != std::string_view::npos) return ssn(phrase);
  // Must come before the phone form, which skips words without a value and would drop the letters
  // of "r t x thirty ninety".
  if (auto written = code(phrase)) return written;
  for (auto word : text::words(t)) {
    // The first trigger word settles the matter for the whole text: "two thousand five" holds a
    // scale word and gives nothing.
    if (!isTrigger(word)) continue;
    if (hasScaleWords(t)) return std::nullopt;
    return parsePhoneNumber(t);
  }
  return std::nullopt;
}

}  // namespace text_processing::itn::en::telephone
