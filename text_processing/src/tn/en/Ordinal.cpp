/*
 * Makes ordinals by changing only the last word of a cardinal reading. numberToOrdinalWords gets
 * the cardinal words from numberToWords and passes them to cardinalToOrdinal, which looks the last
 * word up in a fixed table. parse takes the written form apart, and uses that path only if the
 * suffix agrees with the number; otherwise number and suffix are read separately.
 */
#include "text_processing/src/tn/en/Ordinal.hpp"

#include <string_view>
#include <unordered_map>

#include "text_processing/src/core/OrdinalSuffix.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::ordinal {
namespace {

// Built on the first call and shared by all later ones. Its keys are the single words that number
// readings end in, so "twenty one" is found through "one". Larger scales such as "quadrillion" are
// not listed, because adding "th" already gives the right word.
const std::unordered_map<std::string_view, std::string_view>& ordinalWords() {
  static const std::unordered_map<std::string_view, std::string_view> kTable = {{"one", "first"},
                                                                                {"two", "second"},
                                                                                {"three", "third"},
                                                                                {"four", "fourth"},
                                                                                {"five", "fifth"},
                                                                                {"six", "sixth"},
                                                                                {"seven", "seventh"},
                                                                                {"eight", "eighth"},
                                                                                {"nine", "ninth"},
                                                                                {"ten", "tenth"},
                                                                                {"eleven", "eleventh"},
                                                                                {"twelve", "twelfth"},
                                                                                {"thirteen", "thirteenth"},
                                                                                {"fourteen", "fourteenth"},
                                                                                {"fifteen", "fifteenth"},
                                                                                {"sixteen", "sixteenth"},
                                                                                {"seventeen", "seventeenth"},
                                                                                {"eighteen", "eighteenth"},
                                                                                {"nineteen", "nineteenth"},
                                                                                {"twenty", "twentieth"},
                                                                                {"thirty", "thirtieth"},
                                                                                {"forty", "fortieth"},
                                                                                {"fifty", "fiftieth"},
                                                                                {"sixty", "sixtieth"},
                                                                                {"seventy", "seventieth"},
                                                                                {"eighty", "eightieth"},
                                                                                {"ninety", "ninetieth"},
                                                                                {"hundred", "hundredth"},
                                                                                {"thousand", "thousandth"},
                                                                                {"million", "millionth"},
                                                                                {"billion", "billionth"},
                                                                                {"trillion", "trillionth"}};
  return kTable;
}

}  // namespace

std::string cardinalToOrdinal(std::string_view words) {
  const auto pieces = text::words(words);
  // Text without any word comes back unchanged, which also keeps back() off an empty list.
  if (pieces.empty()) return std::string(words);
  const auto found = ordinalWords().find(pieces.back());
  // The fallback suits regular words: "zero" becomes "zeroth".
  if (found == ordinalWords().end()) return std::string(words) + "th";
  // Everything before the last word is joined again: "one hundred three" keeps "one hundred" and
  // gains "third". A single word leaves this part empty, and then no space is added.
  std::string out = text::join(pieces, 0, pieces.size() - 1);
  if (!out.empty()) out += ' ';
  out += found->second;
  return out;
}

// Uses the plain reading without "and", so 121 is "one hundred twenty first". A negative value
// keeps its "minus" in front, since only the last word changes.
std::string numberToOrdinalWords(std::int64_t value) { return cardinalToOrdinal(numberToWords(value)); }

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  // Guards the subtraction below, which would wrap for a text shorter than the suffix.
  if (t.size() < 2) return std::nullopt;
  const std::string_view suffix = t.substr(t.size() - 2);
  // The comparison is exact, so "21ST" in capitals is not taken.
  if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return std::nullopt;
  // Commas go before the conversion, and the cleaned digits are kept for spelling further down:
  // "1,000th" is handled as "1000".
  const std::string digits = withoutCommas(t.substr(0, t.size() - 2));
  auto value = toI64(digits);
  if (!value) return std::nullopt;
  // The suffix has to be the one that belongs to this value: "21st" fits and reads "twenty first".
  if (suffix == text::ordinalSuffix(*value)) return numberToOrdinalWords(*value);
  // For a suffix that does not fit, a number below 100 is read as a cardinal and a larger one
  // digit by digit: "21th" gives "twenty one th", "121th" gives "one two one th".
  const std::string number = *value < 100 ? numberToWords(*value) : spellDigits(digits);
  return number + " " + std::string(suffix);
}

}  // namespace text_processing::tn::en::ordinal
