/*
 * Reads decimals and scaled numbers aloud in two steps: the scale suffix is cut off, then the
 * number before it is read and the suffix is put back unchanged. The suffix also decides whether a
 * number without a point is accepted at all.
 */
#include "text_processing/src/tn/en/Decimal.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::decimal {
namespace {

// No word here is the ending of another, so the order of the search does not affect the result.
constexpr std::array<std::string_view, 6> kScaleWords = {"thousand", "million",     "billion",
                                                         "trillion", "quadrillion", "quintillion"};
constexpr std::string_view kScaleLetters = "KMBGT";

// Both parts are views, so the text given to splitSuffix must outlive them. An empty suffix means
// that none was found.
struct Split {
  std::string_view number;
  std::string_view suffix;
};

// A scale word may touch the number, as in "5million", but a single letter needs a space before
// it. A suffix with nothing in front is not split off.
Split splitSuffix(std::string_view t) {
  for (auto word : kScaleWords) {
    if (!endsWith(t, word)) continue;
    const auto rest = text::trim(t.substr(0, t.size() - word.size()));
    if (!rest.empty()) return {rest, word};
  }
  if (t.size() >= 2 && kScaleLetters.find(t.back()) != std::string_view::npos && t[t.size() - 2] == ' ') {
    const auto rest = text::trim(t.substr(0, t.size() - 1));
    if (!rest.empty()) return {rest, t.substr(t.size() - 1)};
  }
  return {t, {}};
}

// The sign is taken off first and spoken as "minus", so only the magnitude is converted.
std::optional<std::string> readNumber(std::string_view number, bool hasSuffix) {
  const std::size_t point = number.find('.');
  if (point == std::string_view::npos) {
    if (!hasSuffix) return std::nullopt;
    const bool negative = !number.empty() && number[0] == '-';
    auto value = toI64(negative ? number.substr(1) : number);
    if (!value) return std::nullopt;
    return (negative ? "minus " : "") + numberToWords(*value);
  }
  std::string_view whole = number.substr(0, point);
  const std::string_view fraction = number.substr(point + 1);
  // This turns away "3." and a second point as in "1.2.3".
  if (!isDigits(fraction)) return std::nullopt;
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.remove_prefix(1);
  std::string out = negative ? "minus " : "";
  // The whole part may be missing: ".5" gives "point five" and "-.5" gives "minus point five".
  if (!whole.empty()) {
    auto value = toI64(whole);
    if (!value) return std::nullopt;
    out += numberToWords(*value) + " ";
  }
  return out + "point " + spellDigits(fraction);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  const Split split = splitSuffix(t);
  auto reading = readNumber(split.number, !split.suffix.empty());
  if (!reading) return std::nullopt;
  if (split.suffix.empty()) return reading;
  return *reading + " " + std::string(split.suffix);
}

}  // namespace text_processing::tn::en::decimal
