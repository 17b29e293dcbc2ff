#include "text_processing/src/itn/en/DottedNumber.hpp"

#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::dotted_number {
namespace {

constexpr std::string_view kDot = " dot ";

// Digit words, "o" and "oh" among them, with "double" before one to say it twice: *one o
// double four* is 1044.
std::optional<std::string> digitWords(const std::vector<std::string_view>& words) {
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool twice = words[i] == "double" && i + 1 < words.size();
    if (twice) ++i;
    auto digit = cardinal::singleDigitChar(words[i]);
    if (!digit) return std::nullopt;
    digits.append(twice ? 2 : 1, *digit);
  }
  return digits;
}

// The digits of one group: digit words, one number below a thousand (*forty five*, *one
// hundred ninety two*), or a digit and a two-digit number after it (*two fifty four*).
std::optional<std::string> groupDigits(std::string_view group) {
  const auto words = text::words(group);
  if (words.empty()) return std::nullopt;
  if (auto digits = digitWords(words)) return digits;
  if (auto value = cardinal::wordsToNumber(group); value && *value < 1000) return cardinal::toString(*value);
  auto head = cardinal::singleDigitChar(words[0]);
  if (!head || words.size() < 2) return std::nullopt;
  auto rest = cardinal::wordsToNumber(text::join(words, 1));
  if (!rest || *rest < 10 || *rest > 99) return std::nullopt;
  return *head + cardinal::toString(*rest);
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
