/*
 * Tries the spoken forms of an amount one after another on the lower-cased text and returns the
 * first that reads. Amounts with a large scale word come first, then decimals, then dollars with
 * cents, then whole dollars and cents alone. A form that does not fit returns nothing and passes
 * the text on; the one exception is the flag from dollarsAndCentsPhrase, which also rules out the
 * looser form after it. Whole numbers are read by the cardinal reader, decimal places digit by
 * digit.
 */
#include "text_processing/src/itn/en/Money.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::money {
namespace {

constexpr std::array<std::string_view, 3> kLargeScales{"trillion", "billion", "million"};

// Cents with at least two digits: 5 is "05".
std::string cents(std::int64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(0, "0");
  return digits;
}

std::string dollarsAndCents(std::int64_t dollars, std::int64_t cent) {
  return "$" + std::to_string(dollars) + "." + cents(cent);
}

// "<whole> point <digits>" as "<whole>.<digits>": exactly one " point " and both sides reading.
std::optional<std::string> pointAmount(std::string_view number) {
  // The second search starts one character after the first hit, so a repeated " point " is noticed
  // and refused. For *five point two*, the whole part ends at index 4 and the digits start seven
  // characters later, after " point ", which gives 5.2.
  const auto point = number.find(" point ");
  if (point == std::string_view::npos || number.find(" point ", point + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto whole = cardinal::wordsToInt64(number.substr(0, point));
  auto digits = parseDecimalDigits(number.substr(point + 7));
  if (!whole || !digits) return std::nullopt;
  return std::to_string(*whole) + "." + *digits;
}

// Step 2: trillions, billions and millions of won, yen and yuan.
std::optional<std::string> largeForeign(std::string_view lower) {
  struct Currency {
    std::string_view word;
    std::string_view symbol;
  };
  static constexpr std::array<Currency, 3> kCurrencies{{{"won", "₩"}, {"yen", "¥"}, {"yuan", ""}}};
  for (const auto& currency : kCurrencies) {
    for (auto scale : kLargeScales) {
      const std::string ending = " " + std::string(scale) + " " + std::string(currency.word);
      if (!lower.ends_with(ending)) continue;
      const std::string_view number = text::stripSuffixRepeatedly(lower, ending);
      if (currency.symbol.empty()) {
        // Yuan amounts may carry a decimal part: *one point five billion yuan* goes through
        // pointAmount and becomes 1.5 billion yuan.
        if (number.find(" point ") != std::string_view::npos) {
          auto written = pointAmount(number);
          if (!written) return std::nullopt;
          return *written + " " + std::string(scale) + " yuan";
        }
        auto value = cardinal::wordsToInt64(number);
        if (!value) return std::nullopt;
        return std::to_string(*value) + " " + std::string(scale) + " yuan";
      }
      auto value = cardinal::wordsToInt64(number);
      // Giving up at once loses nothing, because a text can end in only one of these pairs of
      // scale and currency.
      if (!value) return std::nullopt;
      return std::string(currency.symbol) + std::to_string(*value) + " " + std::string(scale);
    }
  }
  return std::nullopt;
}

// Step 3: *five point two million dollars* is $5.2 million; the scale word keeps its case.
std::optional<std::string> largeDollars(const text::Phrase& phrase) {
  const std::string_view lower = phrase.lower();
  for (auto scale : kLargeScales) {
    const std::string ending = " " + std::string(scale) + " dollars";
    if (!lower.ends_with(ending)) continue;
    const std::string_view number = lower.substr(0, lower.size() - ending.size());
    // Positions in the lower-cased text are used on the text as spoken. In *Five Million dollars*
    // the number takes 4 characters, so the scale word starts at 5, after the space, and the
    // result is $5 Million.
    const std::string spokenScale(phrase.spokenAt(number.size() + 1, scale.size()));
    if (number.find(" point ") != std::string_view::npos) {
      auto written = pointAmount(number);
      if (!written) return std::nullopt;
      return "$" + *written + " " + spokenScale;
    }
    auto value = cardinal::wordsToInt64(number);
    if (!value) return std::nullopt;
    return "$" + std::to_string(*value) + " " + spokenScale;
  }
  return std::nullopt;
}

// Step 4: *five point two five dollars* is $5.25.
std::optional<std::string> decimalDollars(std::string_view lower) {
  if (!lower.ends_with(" dollars") || lower.find(" point ") == std::string_view::npos) return std::nullopt;
  const std::string_view number = lower.substr(0, lower.size() - 8);
  const auto point = number.find(" point ");
  // The first test can pass where this one fails: *five point dollars* holds " point ", but
  // cutting off " dollars" takes its last space away. Without this check, point + 7 would wrap
  // around to index 6.
  if (point == std::string_view::npos) return std::nullopt;
  auto whole = cardinal::wordsToInt64(number.substr(0, point));
  auto digits = parseDecimalDigits(number.substr(point + 7));
  if (!whole || !digits) return std::nullopt;
  return "$" + std::to_string(*whole) + "." + *digits;
}

// Step 5: *point five dollars* is $.5.
std::optional<std::string> pointDollars(std::string_view lower) {
  // The 14 characters are "point " and " dollars" laid end to end. In *point dollars*, which has
  // 13, the two share one space, and the length computed below would wrap around.
  if (lower.size() < 14 || !lower.starts_with("point ") || !lower.ends_with(" dollars")) return std::nullopt;
  auto digits = parseDecimalDigits(lower.substr(6, lower.size() - 6 - 8));
  if (!digits) return std::nullopt;
  return "$." + *digits;
}

// Step 6: *five dollars and five cents*. `applied` tells the caller to skip step 7 when a
// phrasing matched but did not read.
std::optional<std::string> dollarsAndCentsPhrase(std::string_view lower, bool& applied) {
  // The longest phrasing has to come first, since it ends with " dollars and ": matched by the
  // short one, *five united states dollars and five cents* would leave "five united states" as the
  // dollar amount.
  static constexpr std::array<std::string_view, 3> kPhrasings{" united states dollars and ", " dollar and ",
                                                              " dollars and "};
  if (!lower.ends_with(" cents") && !lower.ends_with(" cent")) return std::nullopt;
  for (auto phrasing : kPhrasings) {
    const auto at = lower.find(phrasing);
    if (at == std::string_view::npos || lower.size() - at - phrasing.size() < 5) continue;
    applied = true;
    std::string_view centWords = lower.substr(at + phrasing.size());
    if (centWords.ends_with(" cents")) centWords.remove_suffix(6);
    if (centWords.ends_with(" cent")) centWords.remove_suffix(5);
    // For *five dollars and five cents* the two number parts are "five" and "five", and the padded
    // cents make it $5.05.
    auto dollars = cardinal::wordsToInt64(lower.substr(0, at));
    auto cent = cardinal::wordsToInt64(centWords);
    if (!dollars || !cent) return std::nullopt;
    return dollarsAndCents(*dollars, *cent);
  }
  return std::nullopt;
}

// Step 7: *five dollars fifty*, *twenty dollars and fifty*.
std::optional<std::string> dollarsThenCents(std::string_view lower) {
  // The space after "dollars" means that something has to follow; *five dollars* alone is left to
  // wholeDollars. For *twenty dollars and fifty* the parts are "twenty" and "fifty", which give
  // $20.50.
  const auto at = lower.find(" dollars ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view after = lower.substr(at + 9);
  // The "and" joins the two amounts; the cents after it are a number of their own.
  if (after.starts_with("and ")) after.remove_prefix(4);
  const bool centsNamed = after.size() >= 6 && after.ends_with(" cents");
  const auto cent = cardinal::wordsToInt64(centsNamed ? after.substr(0, after.size() - 6) : after);
  // Without the word "cents", only a number that can be cents counts as cents.
  if (!cent || (!centsNamed && (*cent < 1 || *cent > 99))) return std::nullopt;
  const auto dollars = cardinal::wordsToInt64(lower.substr(0, at));
  if (!dollars) return std::nullopt;
  return dollarsAndCents(*dollars, *cent);
}

// Step 8: *twenty five dollars* is $25.
std::optional<std::string> wholeDollars(std::string_view lower) {
  if (lower == "one dollar") return "$1";
  std::string_view number;
  if (lower.ends_with(" dollar")) {
    number = text::stripSuffixRepeatedly(lower, " dollar");
  } else if (lower.ends_with(" dollars")) {
    number = text::stripSuffixRepeatedly(lower, " dollars");
  } else {
    return std::nullopt;
  }
  // Dollar amounts without cents use the looser money reading, so *five twenty dollars* is $520.
  auto value = parseMoneyNumber(number);
  if (!value) return std::nullopt;
  return "$" + std::to_string(*value);
}

// Step 9: *five cents* is $0.05.
std::optional<std::string> centsAlone(std::string_view lower) {
  if (lower == "one cent") return "$0.01";
  // The plural is required here, which leaves "one cent" above as the only singular form. *five
  // cents* loses its last 6 characters, reads as 5 and is padded to $0.05.
  if (lower.size() < 6 || !lower.ends_with(" cents")) return std::nullopt;
  auto value = cardinal::wordsToInt64(lower.substr(0, lower.size() - 6));
  if (!value) return std::nullopt;
  return "$0." + cents(*value);
}

// Every form names a currency; a span without one of these words is never money.
bool mentionsCurrency(std::string_view lower) {
  // The words are searched as plain substrings, so "cent" also covers "cents" and lets "recent"
  // through. That costs only time, as the forms still check their exact endings.
  for (std::string_view word : {"dollar", "cent", "won", "yen", "yuan"}) {
    if (lower.find(word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::int64_t> parseMoneyNumber(std::string_view text) {
  const auto words = text::words(text);
  // *twelve hundred* reads "twelve" as 12 and multiplies by 100, giving 1200. If the words before
  // "hundred" do not read or the product overflows, the later readings get their turn.
  if (words.size() >= 2 && words.back() == "hundred") {
    std::int64_t amount = 0;
    auto value = cardinal::wordsToInt64(text::join(words, 0, words.size() - 1));
    if (value && !__builtin_mul_overflow(*value, 100, &amount)) return amount;
  }
  if (words.size() >= 2) {
    auto digit = cardinal::singleDigitChar(words[0]);
    // The first digit stands for hundreds, so zero and its spoken forms "o" and "oh" are excluded.
    if (digit && *digit >= '1' && *digit <= '9' && words[0] != "o" && words[0] != "oh") {
      auto rest = cardinal::wordsToInt64(text::join(words, 1));
      // The rest must have two digits: *five twenty five* is 5 * 100 + 25 = 525, while *five five*
      // falls through to the cardinal reading.
      if (rest && *rest >= 10 && *rest <= 99) return (*digit - '0') * 100 + *rest;
    }
  }
  return cardinal::wordsToInt64(text);
}

std::optional<std::string> parseDecimalDigits(std::string_view text) {
  const auto words = text::words(text);
  // The digits are gathered as text, not as a number, so that leading zeros survive. One word that
  // is no digit voids the whole run, and so does an empty text.
  std::string digits;
  for (auto word : words) {
    auto digit = cardinal::singleDigitChar(word);
    if (!digit) return std::nullopt;
    digits += *digit;
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view lower = phrase.lower();
  // Without the first test wholeDollars would read "one dollars" as $1.
  if (lower == "one dollars" || !mentionsCurrency(lower)) return std::nullopt;

  // The large forms have to run before wholeDollars, which would write *five million dollars* out
  // in full as $5000000 instead of $5 million.
  if (auto written = largeForeign(lower)) return written;
  if (auto written = largeDollars(phrase)) return written;
  if (auto written = decimalDollars(lower)) return written;
  if (auto written = pointDollars(lower)) return written;
  // The flag blocks only dollarsThenCents; wholeDollars and centsAlone are still tried after a
  // failed phrasing.
  bool applied = false;
  if (auto written = dollarsAndCentsPhrase(lower, applied)) return written;
  if (!applied) {
    if (auto written = dollarsThenCents(lower)) return written;
  }
  if (auto written = wholeDollars(lower)) return written;
  return centsAlone(lower);
}

}  // namespace text_processing::itn::en::money
