#include "text_processing/src/itn/en/DottedNumber.hpp"

#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::dotted_number {
namespace {

constexpr std::string_view kDot = " dot ";

// The digits of one group. Digit words ("o" and "oh" are zero) give a digit each, "double"
// before one gives it twice, tens and teens give two digits (*four o* is 40, *forty five*
// is 45); a group with a scale word is read as one number (*one hundred ninety two*).
std::optional<std::string> groupDigits(std::string_view group) {
  const auto words = text::words(group);
  if (words.empty()) return std::nullopt;
  for (auto word : words) {
    if (cardinal::scaleValue(word)) {
      auto value = cardinal::wordsToNumber(group);
      if (!value) return std::nullopt;
      return cardinal::toString(*value);
    }
  }
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (auto digit = cardinal::singleDigitChar(words[i])) {
      digits += *digit;
    } else if (words[i] == "double" && i + 1 < words.size() && cardinal::singleDigitChar(words[i + 1])) {
      digits.append(2, *cardinal::singleDigitChar(words[++i]));
    } else if (auto tens = cardinal::tensValue(words[i])) {
      auto unit = i + 1 < words.size() ? cardinal::onesValue(words[i + 1]) : std::nullopt;
      if (unit && *unit >= 1 && *unit <= 9) {
        digits += std::to_string(*tens + *unit);
        ++i;
      } else {
        digits += std::to_string(*tens);
      }
    } else if (auto ones = cardinal::onesValue(words[i])) {
      digits += std::to_string(*ones);
    } else {
      return std::nullopt;
    }
  }
  return digits;
}

}  // namespace

std::optional<std::string> parse(std::string_view lowerText) {
  if (lowerText.find(kDot) == std::string_view::npos) return std::nullopt;
  std::string written;
  std::size_t start = 0;
  while (true) {
    const auto dot = lowerText.find(kDot, start);
    auto digits = groupDigits(lowerText.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!digits) return std::nullopt;
    written += *digits;
    if (dot == std::string_view::npos) return written;
    written += '.';
    start = dot + kDot.size();
  }
}

}  // namespace text_processing::itn::en::dotted_number
