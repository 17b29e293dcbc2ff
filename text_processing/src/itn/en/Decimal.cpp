#include "text_processing/src/itn/en/Decimal.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::decimal {
namespace {

// The digits after the point. A single-digit word is one digit and a tens word with a unit
// after it is one two-digit group (*point twenty five* is .25); any other word is read alone
// (*point fourteen fifteen* is .1415).
std::optional<std::string> fractionDigits(std::string_view wordsText) {
  const auto words = text::words(wordsText);
  if (words.empty()) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (auto digit = cardinal::singleDigitChar(words[i])) {
      digits += *digit;
      continue;
    }
    auto tens = cardinal::tensValue(words[i]);
    auto unit = tens && i + 1 < words.size() ? cardinal::onesValue(words[i + 1]) : std::nullopt;
    if (unit && *unit >= 1 && *unit <= 9) {
      digits += std::to_string(*tens + *unit);
      ++i;
      continue;
    }
    auto value = cardinal::wordsToNumber(words[i]);
    if (!value) return std::nullopt;
    digits += cardinal::toString(*value);
  }
  return digits;
}

struct Scale {
  std::string_view word;
  cardinal::Int value;
};

}  // namespace

std::optional<std::string> parsePointDecimal(std::string_view text) {
  bool negative = false;
  if (text.size() > 5 && text.starts_with("minus ")) {
    text.remove_prefix(6);
    negative = true;
  } else if (text.size() >= 9 && text.starts_with("negative ")) {
    text.remove_prefix(9);
    negative = true;
  }
  std::string whole;
  std::string_view fraction;
  if (text.size() > 5 && text.starts_with("point ")) {
    fraction = text.substr(6);
  } else {
    const auto point = text.find(" point ");
    if (point == std::string_view::npos) return std::nullopt;
    const std::string_view integer = text::trim(text.substr(0, point));
    fraction = text.substr(point + 7);
    if (!integer.empty()) {
      auto value = cardinal::wordsToNumber(integer);
      if (!value) return std::nullopt;
      whole = cardinal::toString(*value);
    }
  }
  auto digits = fractionDigits(fraction);
  if (!digits) return std::nullopt;
  return (negative ? "-" : "") + whole + "." + *digits;
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view lower = phrase.lower();
  static constexpr std::array<Scale, 4> kScales{{{"trillion", 1'000'000'000'000},
                                                 {"thousand", 1000},
                                                 {"billion", 1'000'000'000},
                                                 {"million", 1'000'000}}};
  for (const auto& scale : kScales) {
    if (!lower.ends_with(scale.word)) continue;
    const std::string_view number = text::trim(lower.substr(0, lower.size() - scale.word.size()));
    const std::string_view spokenScale = phrase.spokenAt(lower.size() - scale.word.size(), scale.word.size());
    std::optional<std::string> written;
    if (number.find(" point ") != std::string_view::npos) {
      written = parsePointDecimal(number);
    } else if (auto value = cardinal::wordsToNumber(number)) {
      // Only a multiplier below one thousand goes before a scale word: in *two million five
      // hundred thousand* the "thousand" belongs to the whole number.
      if (*value < 1000) written = cardinal::toString(*value);
    }
    if (written) return *written + " " + std::string(spokenScale);
    break;
  }
  return parsePointDecimal(lower);
}

}  // namespace text_processing::itn::en::decimal
