#include "text_processing/src/itn/en/Cardinal.hpp"

#include <limits>
#include <unordered_map>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Table.hpp"

namespace text_processing::itn::en::cardinal {
namespace {

using Table = std::unordered_map<std::string_view, int>;

const Table& onesTable() {
  static const Table table{{"zero", 0},     {"one", 1},        {"two", 2},       {"three", 3},
                           {"four", 4},     {"five", 5},       {"six", 6},       {"seven", 7},
                           {"eight", 8},    {"nine", 9},       {"ten", 10},      {"eleven", 11},
                           {"twelve", 12},  {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},
                           {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}};
  return table;
}

const Table& tensTable() {
  static const Table table{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                           {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
  return table;
}

const std::unordered_map<std::string_view, Int>& scalesTable() {
  static const std::unordered_map<std::string_view, Int> table = [] {
    std::unordered_map<std::string_view, Int> t;
    Int thousand = 1000;
    t["hundred"] = 100;
    t["thousand"] = thousand;
    t["lakh"] = 100000;
    t["million"] = thousand * thousand;
    t["crore"] = 10000000;
    t["billion"] = thousand * thousand * thousand;
    t["trillion"] = t["billion"] * thousand;
    t["quadrillion"] = t["trillion"] * thousand;
    t["quintillion"] = t["quadrillion"] * thousand;
    t["sextillion"] = t["quintillion"] * thousand;
    return t;
  }();
  return table;
}

constexpr Int kMaxInt = std::numeric_limits<Int>::max();

// A decimal digit string as a value; nothing when it leaves the signed 128-bit range.
std::optional<Int> digitsValue(std::string_view digits) {
  Int value = 0;
  for (char d : digits) {
    const int digit = d - '0';
    if (value > (kMaxInt - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The digits of a run of two or more single-digit words; nothing for anything else.
std::optional<std::string> digitRun(const std::vector<std::string_view>& words) {
  if (words.size() < 2) return std::nullopt;
  std::string digits;
  digits.reserve(words.size());
  for (auto word : words) {
    auto digit = singleDigitChar(word);
    if (!digit) return std::nullopt;
    digits += *digit;
  }
  return digits;
}

// Tens and units below one hundred at `i`: "twenty", "twenty five", "seven", "nineteen".
// Advances `i` past them; nothing (and `i` unchanged) when none stand there.
std::optional<Int> belowHundred(const std::vector<std::string_view>& words, std::size_t& i) {
  if (i >= words.size()) return std::nullopt;
  if (auto tens = tensValue(words[i])) {
    ++i;
    if (i < words.size()) {
      auto unit = onesValue(words[i]);
      if (unit && *unit >= 1 && *unit <= 9) {
        ++i;
        return *tens + *unit;
      }
    }
    return *tens;
  }
  auto ones = onesValue(words[i]);
  if (ones && *ones >= 1) {
    ++i;
    return *ones;
  }
  return std::nullopt;
}

// One group below a thousand at `i`: [units] hundred [tens and units], or tens and units.
// At the start of the number "hundred" may stand alone (*hundred and five*) and the
// hundreds may be counted from ten to ninety nine (*twelve hundred*, *twenty five hundred*);
// `colloquial` reports the latter, after which no scale word may follow.
std::optional<Int> group(const std::vector<std::string_view>& words, std::size_t& i, bool first,
                         bool& colloquial) {
  const std::size_t start = i;
  Int value = 0;
  auto head = belowHundred(words, i);
  const bool hundredNext = i < words.size() && words[i] == "hundred";
  if (head && hundredNext) {
    if (*head >= 10) {
      if (!first) {
        i = start;
        return std::nullopt;
      }
      colloquial = true;
    }
    value = *head * 100;
    ++i;
  } else if (head) {
    return head;
  } else if (first && i < words.size() && words[i] == "hundred") {
    value = 100;
    ++i;
  } else {
    return std::nullopt;
  }
  if (auto tail = belowHundred(words, i)) value += *tail;
  return value;
}

// Groups, each followed by a scale word larger than the next one's, and a last group.
std::optional<Int> strictReading(const std::vector<std::string_view>& words) {
  if (words.size() == 1 && words[0] == "zero") return 0;
  Int total = 0;
  std::optional<Int> lastScale;
  std::size_t i = 0;
  bool colloquial = false;
  while (i < words.size()) {
    const bool first = i == 0;
    auto value = group(words, i, first, colloquial);
    if (i < words.size()) {
      auto scale = scaleValue(words[i]);
      if (!scale || *scale == 100) return std::nullopt;
      if (!value && !first) return std::nullopt;
      if (colloquial || (lastScale && *scale >= *lastScale)) return std::nullopt;
      total += value.value_or(1) * *scale;
      lastScale = scale;
      ++i;
      continue;
    }
    if (!value) return std::nullopt;
    total += *value;
  }
  return total;
}

// The hundreds shortcut of a teen or tens word: *nineteen hundred*, *nineteen hundred oh
// five* (a digit run after "hundred"), *twenty hundred oh one*.
std::optional<Int> hundredsShortcut(const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words[1] != "hundred") return std::nullopt;
  // The hundreds are counted by a teen ("eleven" to "nineteen") or a tens word.
  const int teen = onesValue(words[0]).value_or(0) >= 11 ? *onesValue(words[0]) : 0;
  const int tens = tensValue(words[0]).value_or(0);
  const int hundreds = teen ? teen : tens;
  if (hundreds == 0) return std::nullopt;
  if (words.size() == 2) return Int{hundreds} * 100;
  auto rest = wordsToNumber(text::join(words, 2));
  if (!rest || *rest < 0 || *rest >= 100) return std::nullopt;
  return Int{hundreds} * 100 + *rest;
}

}  // namespace

std::optional<int> onesValue(std::string_view word) { return lookup(onesTable(), word); }

std::optional<int> tensValue(std::string_view word) { return lookup(tensTable(), word); }

std::optional<Int> scaleValue(std::string_view word) { return lookup(scalesTable(), word); }

std::optional<char> singleDigitChar(std::string_view word) {
  if (word == "oh" || word == "o") return '0';
  auto value = onesValue(word);
  if (value && *value <= 9) return static_cast<char>('0' + *value);
  return std::nullopt;
}

std::optional<std::vector<std::string_view>> numberWords(std::string_view lowerText) {
  const auto all = text::words(lowerText);
  // Most phrases a sentence tries are no number at all; a word outside the tables ends the
  // reading before anything else is looked at.
  for (auto word : all) {
    if (!onesValue(word) && !tensValue(word) && !scaleValue(word) && word != "oh" && word != "o" &&
        word != "a" && word != "and") {
      return std::nullopt;
    }
  }
  std::vector<std::string_view> kept;
  kept.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "a") {
      if (i != 0 || i + 1 >= all.size() || !scaleValue(all[i + 1])) return std::nullopt;
      continue;
    }
    if (all[i] == "and") {
      if (i == 0 || !scaleValue(all[i - 1]) || i + 1 >= all.size()) return std::nullopt;
      auto next = onesValue(all[i + 1]);
      if (!tensValue(all[i + 1]) && !(next && *next >= 1)) return std::nullopt;
      continue;
    }
    kept.push_back(all[i]);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<Int> grammaticalWordsToNumber(const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  if (auto shortcut = hundredsShortcut(words)) return shortcut;
  return strictReading(words);
}

std::optional<Int> wordsToNumber(std::string_view text) {
  const text::Phrase phrase(text);
  auto words = numberWords(phrase.lower());
  if (!words) return std::nullopt;
  if (auto digits = digitRun(*words)) return digitsValue(*digits);
  return grammaticalWordsToNumber(*words);
}

std::optional<std::int64_t> wordsToInt64(std::string_view text) {
  auto value = wordsToNumber(text);
  if (!value || *value > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<Int> wordsToNumberAviation(std::string_view text) {
  const text::Phrase phrase(text);
  auto words = numberWords(phrase.lower());
  if (!words) return std::nullopt;
  if (auto digits = digitRun(*words)) return digitsValue(*digits);
  for (auto word : *words) {
    if (scaleValue(word)) return grammaticalWordsToNumber(*words);
  }
  std::vector<Int> groups;
  for (std::size_t i = 0; i < words->size(); ++i) {
    const auto word = (*words)[i];
    if (auto tens = tensValue(word)) {
      auto unit = i + 1 < words->size() ? onesValue((*words)[i + 1]) : std::nullopt;
      if (unit && *unit >= 1 && *unit <= 9) {
        groups.push_back(*tens + *unit);
        ++i;
      } else {
        groups.push_back(*tens);
      }
    } else if (auto ones = onesValue(word)) {
      groups.push_back(*ones);
    } else {
      return grammaticalWordsToNumber(*words);
    }
  }
  if (groups.size() < 2) return grammaticalWordsToNumber(*words);
  std::string digits;
  for (Int g : groups) digits += toString(g);
  return digitsValue(digits);
}

std::string toString(Int value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  // Work on the negative side so that the smallest value needs no special case.
  Int rest = negative ? value : -value;
  while (rest != 0) {
    digits += static_cast<char>('0' - static_cast<int>(rest % 10));
    rest /= 10;
  }
  if (negative) digits += '-';
  return {digits.rbegin(), digits.rend()};
}

bool isWrittenNumber(std::string_view token) {
  if (token.empty() || !text::isAsciiDigit(token.front()) || !text::isAsciiDigit(token.back())) return false;
  for (char c : token) {
    if (!text::isAsciiDigit(c) && c != ',' && c != '.') return false;
  }
  return true;
}

std::optional<std::string> signedWrittenNumber(std::string_view lowerText) {
  for (std::string_view sign : {"minus ", "negative "}) {
    if (lowerText.starts_with(sign) && isWrittenNumber(lowerText.substr(sign.size()))) {
      return "-" + std::string(lowerText.substr(sign.size()));
    }
  }
  return std::nullopt;
}

std::optional<std::string> parseWithReading(std::string_view text, Reading reading) {
  const text::Phrase phrase(text);
  const std::string_view lower = phrase.lower();
  if (lower == "zero") return std::string(phrase.spoken());
  if (lower == "twelve" && text::startsWithUpper(phrase.spoken()) &&
      phrase.spoken().find(' ') == std::string_view::npos) {
    return std::string(phrase.spoken());
  }
  bool negative = false;
  std::string_view number = lower;
  if (lower.starts_with("minus ")) {
    number = lower.substr(6);
    negative = true;
  } else if (lower.size() >= 9 && lower.starts_with("negative ")) {
    number = lower.substr(9);
    negative = true;
  }
  const std::string sign = negative ? "-" : "";
  if (auto words = numberWords(number)) {
    if (auto digits = digitRun(*words)) return sign + *digits;
  }
  auto value = reading(number);
  if (!value) return std::nullopt;
  return sign + toString(*value);
}

}  // namespace text_processing::itn::en::cardinal
