#include "text_processing/src/tn/en/Cardinal.hpp"

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::cardinal {
namespace {

// Commas that group thousands: one to three digits first, then groups of exactly three.
bool groupsThousands(std::string_view digitsAndCommas) {
  const auto groups = splitAt(digitsAndCommas, ',');
  if (groups.front().empty() || groups.front().size() > 3) return false;
  for (std::size_t i = 1; i < groups.size(); ++i)
    if (groups[i].size() != 3) return false;
  return true;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  const bool negative = t[0] == '-';
  if (negative) t.remove_prefix(1);
  bool hasComma = false;
  for (char c : t) {
    if (c == ',') {
      hasComma = true;
    } else if (!isDigit(c)) {
      return std::nullopt;
    }
  }
  const std::string digits = withoutCommas(t);
  if (digits.empty()) return std::nullopt;
  // Commas that do not group thousands ("1,2,3,4") make a list of digits, not a quantity.
  if (hasComma && !groupsThousands(t)) return spellDigits(digits);
  const bool quantity =
      negative || hasComma || digits.size() == 1 || (digits[0] != '0' && digits.size() <= 4);
  if (!quantity) return spellDigits(digits);
  auto value = toU128(digits);
  if (!value) return std::nullopt;
  auto words = numberToWordsAnd(*value);
  if (!words) return std::nullopt;
  return negative ? "minus " + *words : *words;
}

}  // namespace text_processing::tn::en::cardinal
