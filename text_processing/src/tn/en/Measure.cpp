/*
 * Turns a quantity with its unit into words by trying a chain of readers in a fixed order, each
 * giving nothing when the text is not its shape, so that the next one gets it. Most plain
 * quantities go through unitTable, which matches unit keys at the end of the text and hands what
 * stands before them to withUnit for the number. Capital units are lowered and sent back through
 * that same path. Rates come last: they are split at the first slash, and the left side goes
 * through parse again.
 */
#include "text_processing/src/tn/en/Measure.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Decimal.hpp"
#include "text_processing/src/tn/en/Fraction.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/RateUnits.hpp"
#include "text_processing/src/tn/en/Units.hpp"

namespace text_processing::tn::en::measure {
namespace {

// Lower case, because withUnit lowers the written word before comparing.
constexpr std::array<std::string_view, 4> kScaleWords = {"thousand", "million", "billion", "trillion"};

// Whole numbers are read through the 128-bit type, so values past the 64-bit range still get
// words, up to the limit of numberToWordsAnd.
std::optional<std::string> andWords(std::string_view digits) {
  auto value = toU128(digits);
  if (!value) return std::nullopt;
  return numberToWordsAnd(*value);
}

// 2.5-inch, 1.5x: a decimal with a unit word attached, the word kept as written.
std::optional<std::string> attachedWord(std::string_view t) {
  // The first dash decides the split. In "-5 km" it leaves "5 km" as the word, which is not all
  // letters, so a leading minus sign falls through to the later readers.
  std::string_view number;
  std::string_view word;
  const std::size_t dash = t.find('-');
  if (dash != std::string_view::npos) {
    number = t.substr(0, dash);
    word = t.substr(dash + 1);
  } else if (!t.empty() && (t.back() == 'x' || t.back() == 'X')) {
    number = t.substr(0, t.size() - 1);
    word = "x";
  } else {
    return std::nullopt;
  }
  // Only a single word of letters may follow: "2.5-inch" passes.
  if (!isLetters(word)) return std::nullopt;
  // "1/2-inch": a fraction before the word.
  if (word != "x" && number.find('/') != std::string_view::npos &&
      number.find(' ') == std::string_view::npos) {
    // A mixed number such as "2 1/2-inch" does not come here because of its space, and having no
    // point it gets no reading from this function.
    auto words = fraction::parse(number);
    return words ? std::optional<std::string>(*words + " " + std::string(word)) : std::nullopt;
  }
  const std::size_t point = number.find('.');
  // A whole number is left to the other readers: "10-inch" stops here, while "2.5-inch" gives "two
  // point five inch".
  if (point == std::string_view::npos) return std::nullopt;
  const std::string_view fraction = number.substr(point + 1);
  const std::string whole = withoutCommas(number.substr(0, point));
  if (!isDigits(fraction)) return std::nullopt;
  auto wholeWords = andWords(whole);
  if (!wholeWords) return std::nullopt;
  return *wholeWords + " point " + spellDigits(fraction) + " " + std::string(word);
}

// One side of a dimension: a whole number or a decimal.
std::optional<std::string> sideWords(std::string_view side) {
  // Digits take the reading with "and" (120 is "one hundred and twenty"); only a side with a point
  // goes to the decimal parser.
  if (isDigits(side)) return andWords(side);
  if (side.find('.') == std::string_view::npos) return std::nullopt;
  return decimal::parse(side);
}

// 10x20 m2, 4 x 5 m, 2 × 3 × 4 ft: sides joined by "x" and a unit, read "by".
std::optional<std::string> dimensions(std::string_view t) {
  // The unit is whatever follows the last space, so "10x20m2" without a space is no dimension
  // here.
  const std::size_t space = t.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view unit = t.substr(space + 1);
  std::string unitWords;
  // The table for dimensions is asked first, so its wording wins over the general plural when both
  // know the unit.
  if (const auto area = dimensionUnit(unit)) {
    unitWords = *area;
  } else if (const auto found = units().find(unit); found != units().end()) {
    unitWords = found->second.plural;
  } else {
    return std::nullopt;
  }
  std::string sides;
  // The multiplication sign, "X" and inner spaces are all folded away, so "2 × 3 × 4 ft" and
  // "2x3x4 ft" both split into 2, 3 and 4.
  for (char c : text::replaceAll(t.substr(0, space), "\u00d7", "x"))
    if (c != ' ') sides += c == 'X' ? 'x' : c;
  const auto pieces = splitAt(sides, 'x');
  // A single piece means there was no "x": "5 km" leaves here and is read by unitTable.
  if (pieces.size() < 2) return std::nullopt;
  std::string out;
  for (const auto piece : pieces) {
    auto words = sideWords(piece);
    if (!words) return std::nullopt;
    out += (out.empty() ? "" : " by ") + *words;
  }
  return out + " " + unitWords;
}

// The reading of `number` before a unit, or nothing so that the next candidate is tried.
std::optional<std::string> withUnit(std::string_view number, std::string_view key, const UnitInfo& unit) {
  // Expects `number` already trimmed, as unitTable passes it. The shapes are tested from the most
  // specific to the plainest: fraction, number with a scale word, decimal, whole number.
  if (number.empty()) return std::nullopt;
  // A four-digit number ending in 0 is not read with the key "s": "1990 s" gives nothing, "1995 s"
  // goes on.
  if (key == "s" && number.size() == 4 && isDigits(number) && (number[3] == '0')) return std::nullopt;
  // "2 3/4 lbs", "1/2 mi": a fraction or a mixed number before the unit.
  if (number.find('/') != std::string_view::npos) {
    auto fraction = fraction::parse(number);
    if (!fraction) return std::nullopt;
    return *fraction + " " + std::string(unit.plural);
  }
  const auto words = text::words(number);
  if (words.size() > 1) {
    const std::string scale = asciiLower(words.back());
    if (std::find(kScaleWords.begin(), kScaleWords.end(), scale) != kScaleWords.end()) {
      // The last word is cut off by its length, which works because `number` has no space after
      // it. "2 Million" leaves "2" and reads "two million" with the plural unit.
      const std::string before =
          withoutCommas(text::trim(number.substr(0, number.size() - words.back().size())));
      auto value = andWords(before);
      if (!value) return std::nullopt;
      return *value + " " + scale + " " + std::string(unit.plural);
    }
  }
  // The sign is taken off before the check for digits and points, which would refuse it, and comes
  // back as "minus" in front.
  const bool negative = number[0] == '-';
  if (negative) number = text::trim(number.substr(1));
  const std::string rest = withoutCommas(number);
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return isDigit(c) || c == '.'; }))
    return std::nullopt;
  const std::string sign = negative ? "minus " : "";
  const std::size_t point = rest.find('.');
  // Refuses a second point ("1.2.3") and a point at the end ("5."). Without a point both searches
  // give npos, and npos + 1 wraps to 0, which cannot equal the size of the non-empty `rest`.
  if (point != rest.rfind('.') || point + 1 == rest.size()) return std::nullopt;
  if (point != std::string::npos) {
    const std::string_view whole = std::string_view(rest).substr(0, point);
    // Nothing before the point counts as zero: ".5" reads "zero point five". A decimal takes the
    // plural even for "1.0".
    std::optional<std::int64_t> value = whole.empty() ? std::optional<std::int64_t>(0) : toI64(whole);
    if (!value) return std::nullopt;
    // The reading can be dereferenced unchecked here: a 64-bit value lies far below the limit
    // where numberToWordsAnd gives nothing.
    return sign + *numberToWordsAnd(static_cast<U128>(*value)) + " point " +
           spellDigits(std::string_view(rest).substr(point + 1)) + " " + std::string(unit.plural);
  }
  auto value = toU128(rest);
  if (!value) return std::nullopt;
  auto words128 = numberToWordsAnd(*value);
  if (!words128) return std::nullopt;
  // The sign is already gone from the value, so -1 takes the singular too.
  return sign + *words128 + " " + std::string(*value == 1 ? unit.singular : unit.plural);
}

// Whether some unit key ends with the byte `last`.
bool mayEndAUnit(char last) {
  // Built once, on the first call, as a quick filter that spares unitTable a walk over all units.
  // The casts to unsigned char keep bytes of non-ASCII units from becoming negative indexes.
  static const std::array<bool, 256> kLastBytes = [] {
    std::array<bool, 256> table{};
    for (const auto& [key, info] : units()) table[static_cast<unsigned char>(key.back())] = true;
    return table;
  }();
  return kLastBytes[static_cast<unsigned char>(last)];
}

// Collects the units the text ends with and returns the first that withUnit can read. The text
// must not be empty, since its last byte is read at once.
std::optional<std::string> unitTable(std::string_view t) {
  if (!mayEndAUnit(t.back())) return std::nullopt;
  std::vector<std::pair<std::string_view, const UnitInfo*>> candidates;
  for (const auto& [key, info] : units()) {
    // A text that is nothing but the unit is skipped, which also keeps the index of the byte
    // before the key in range.
    if (!endsWith(t, key) || t.size() == key.size()) continue;
    const char before = t[t.size() - key.size() - 1];
    const bool singleLetter = key.size() == 1 && isLetter(key[0]);
    // A one-letter key needs a space before it, so "5 m" matches the key "m" and "5m" does not.
    // Longer keys may also touch a digit, as in "5km"; a letter before the key means it is only
    // the tail of a longer word.
    if (singleLetter ? before != ' ' : (before != ' ' && !isDigit(before))) continue;
    candidates.emplace_back(key, &info);
  }
  // The longest key goes first, so a short key that is the tail of a longer one is tried only when
  // the longer one fails. Two matching keys cannot have the same length, as they would be the same
  // text.
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [key, info] : candidates)
    if (auto result = withUnit(text::trim(t.substr(0, t.size() - key.size())), key, *info)) return result;
  return std::nullopt;
}

// "12KG": a unit written in capitals that only exists in small letters reads as that unit;
// a single capital ("1M", "5T") is left alone.
std::optional<std::string> capitalUnit(std::string_view t) {
  // Walks back over the capitals at the end: "12KG" stops at 2, leaving "KG".
  std::size_t start = t.size();
  while (start > 0 && isUpper(t[start - 1])) --start;
  const std::string_view written = t.substr(start);
  // A key that exists in capitals was already tried by unitTable, and `start` at 0 means there is
  // no number.
  if (written.size() < 2 || start == 0 || units().contains(written)) return std::nullopt;
  const std::string lower = asciiLower(written);
  if (!units().contains(lower)) return std::nullopt;
  return unitTable(std::string(t.substr(0, start)) + lower);
}

// "4 drops", "6 rev": a number and a word no table knows, the word kept as written, for a
// rate over a known unit ("4 drops/s").
std::optional<std::string> countedWord(std::string_view left) {
  // Used by rate only, after the readings with a known unit and with a bare number have failed.
  const std::size_t space = left.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view word = left.substr(space + 1);
  if (!isLetters(word)) return std::nullopt;
  const std::string_view number = text::trim(left.substr(0, space));
  // Commas are dropped for whole numbers ("1,000 drops"); otherwise sideWords may still read a
  // decimal.
  auto words = isDigits(withoutCommas(number)) ? andWords(withoutCommas(number)) : sideWords(number);
  if (!words) return std::nullopt;
  return *words + " " + std::string(word);
}

// "kg", "kg/day", "mm/yr": what a rate is over, each unit after "per"; a span of time no unit
// table holds ("day", "week") reads as written, or as the word of its short form.
std::optional<std::string> perUnits(std::string_view right) {
  static constexpr std::array<std::string_view, 4> kSpans{"day", "week", "month", "year"};
  std::string out;
  // The loop also runs when `start` equals the size, so an empty piece after a final slash is
  // looked up like any other instead of being dropped unnoticed.
  for (std::size_t start = 0; start <= right.size();) {
    const std::size_t slash = std::min(right.find('/', start), right.size());
    const std::string_view unit = text::trim(right.substr(start, slash - start));
    start = slash + 1;
    // The unit table goes first and gives its singular; one unknown piece refuses the whole chain.
    const auto found = units().find(unit);
    if (found != units().end()) {
      out += " per " + std::string(found->second.singular);
    } else if (std::find(kSpans.begin(), kSpans.end(), unit) != kSpans.end()) {
      out += " per " + std::string(unit);
    } else if (const auto word = rateUnitWord(unit)) {
      out += " per " + std::string(*word);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The right side is checked first, so a text over an unknown unit fails before the left side is
// read.
std::optional<std::string> rate(std::string_view t) {
  const std::size_t slash = t.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto per = perUnits(t.substr(slash + 1));
  if (!per) return std::nullopt;
  const std::string_view left = text::trim(t.substr(0, slash));
  // The left side ends before the first slash, so the nested parse cannot come back into another
  // rate. It covers "60 mi"; the next two steps take a bare number ("60") and a number with an
  // unknown word ("4 drops").
  auto reading = parse(left);
  if (!reading) reading = andWords(withoutCommas(left));
  if (!reading) reading = countedWord(left);
  if (!reading) return std::nullopt;
  return *reading + *per;
}

// "6'2\"", "5'11": feet and inches, up to 11 inches.
std::optional<std::string> feetAndInches(std::string_view t) {
  const std::size_t mark = t.find('\'');
  // The mark may stand at index 1 or 2, which limits feet to one or two digits.
  if (mark == std::string_view::npos || mark == 0 || mark > 2) return std::nullopt;
  const std::string_view feet = t.substr(0, mark);
  std::string_view inches = text::trim(t.substr(mark + 1));
  if (inches.ends_with('"')) inches.remove_suffix(1);
  if (!isDigits(feet) || !isDigits(inches) || inches.size() > 2) return std::nullopt;
  const auto feetValue = toSignedI64(feet);
  const auto inchValue = toSignedI64(inches);
  // "5'11" reads "five feet eleven inches"; "5'12" gives nothing.
  if (!feetValue || !inchValue || *inchValue > 11) return std::nullopt;
  return numberToWords(*feetValue) + (*feetValue == 1 ? " foot " : " feet ") + numberToWords(*inchValue) +
         (*inchValue == 1 ? " inch" : " inches");
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  // The order runs from narrow shapes to broad ones. capitalUnit counts on unitTable having failed
  // first, and rate comes last because it calls this function again for its left side.
  if (auto result = attachedWord(t)) return result;
  if (auto result = dimensions(t)) return result;
  if (auto result = unitTable(t)) return result;
  if (auto result = capitalUnit(t)) return result;
  if (auto result = feetAndInches(t)) return result;
  return rate(t);
}

}  // namespace text_processing::tn::en::measure
