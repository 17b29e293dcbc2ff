/*
 * Reads telephone numbers as spoken groups, mostly set apart by commas. parse first tries wordForm
 * for numbers with letters, then checks the characters and the digit count, and spells the groups
 * that splitPhoneGroups returns. isLocalNumber stands apart from that path: the range reader asks
 * it whether a hyphenated pair is a number to dial.
 */
#include "text_processing/src/tn/en/Telephone.hpp"

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::telephone {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'; }

// Needs three or more hyphenated pieces, at least one of digits and one of capitals. Digit pieces
// are read here as whole numbers, not digit by digit, so "800" is "eight hundred".
std::optional<std::string> wordForm(std::string_view t) {
  if (t.find('-') == std::string_view::npos) return std::nullopt;
  const auto pieces = splitAt(t, '-');
  if (pieces.size() < 3) return std::nullopt;
  bool digits = false;
  bool letters = false;
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    if (isDigits(pieces[i])) {
      auto value = toI64(pieces[i]);
      if (!value) return std::nullopt;
      out += numberToWords(*value) + (last ? "" : ", ");
      digits = true;
    } else if (isLetters(pieces[i])) {
      for (char c : pieces[i])
        if (isLower(c)) return std::nullopt;
      out += std::string(pieces[i]) + (last ? "" : " ");
      letters = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits || !letters) return std::nullopt;
  return out;
}

}  // namespace

std::vector<std::string> splitPhoneGroups(std::string_view text) {
  std::vector<std::string> groups;
  std::string run;
  for (char c : text) {
    if (isDigit(c)) {
      run += c;
    } else if (isSeparator(c) && !run.empty()) {
      groups.push_back(std::move(run));
      // A moved-from string has an unspecified value, so it is emptied before the next run.
      run.clear();
    }
  }
  if (!run.empty()) groups.push_back(std::move(run));
  return groups;
}

bool isLocalNumber(std::string_view left, std::string_view right) {
  if (right.size() != 4 || !isDigits(left) || !isDigits(right)) return false;
  if (left.size() != 3 && !(left.size() == 4 && left[0] == '0')) return false;
  const std::uint64_t low = *toU64(left);
  const std::uint64_t high = *toU64(right);
  // "500-1000" meets all of these and is a range. "555-1230" fails because 555 is no multiple of
  // ten, and "550-0120" because its right side starts with a zero, so both are local numbers.
  const bool roundRange = left[0] != '0' && right[0] != '0' && low % 10 == 0 && high % 10 == 0 && high > low;
  return !roundRange;
}

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  if (auto result = wordForm(t)) return result;
  std::size_t digits = 0;
  bool separator = false;
  for (char c : t) {
    if (isDigit(c)) {
      ++digits;
    } else if (isSeparator(c)) {
      separator = true;
    } else if (c != '+') {
      return std::nullopt;
    }
  }
  // Fewer than seven digits, or digits in one unbroken run, are not taken as a telephone number.
  if (digits < 7 || !separator) return std::nullopt;
  const bool plus = t[0] == '+';
  const auto groups = splitPhoneGroups(plus ? text::trim(t.substr(1)) : t);
  if (groups.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) out += ", ";
    if (i == 0 && plus) out += "plus ";
    out += spellDigits(groups[i]);
  }
  return out;
}

}  // namespace text_processing::tn::en::telephone
