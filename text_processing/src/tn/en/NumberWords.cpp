/*
 * Builds number words from groups of three digits. scaleGroups takes the groups from quintillions
 * down to thousands out of the value and leaves the part below 1000, which the two cardinal
 * readings then finish in their own way: numberToWords plainly, numberToWordsAnd with "and" after
 * a hundred. Pieces are joined through push, which keeps single spaces between them.
 */
#include "text_processing/src/tn/en/NumberWords.hpp"

#include <array>
#include <vector>

namespace text_processing::tn::en {
namespace {

constexpr std::array<std::string_view, 20> kUnitWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two places are empty because values below 20 come from kUnitWords.
constexpr std::array<std::string_view, 10> kTensWords = {"",      "",      "twenty",  "thirty", "forty",
                                                         "fifty", "sixty", "seventy", "eighty", "ninety"};

struct Scale {
  std::string_view word;
  std::uint64_t value;
};
// Must stay in falling order, since each step works on the remainder of the one before.
constexpr std::array<Scale, 6> kScales = {{{"quintillion", 1'000'000'000'000'000'000ULL},
                                           {"quadrillion", 1'000'000'000'000'000ULL},
                                           {"trillion", 1'000'000'000'000ULL},
                                           {"billion", 1'000'000'000ULL},
                                           {"million", 1'000'000ULL},
                                           {"thousand", 1'000ULL}}};

void push(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (!out.empty()) out += ' ';
  out += piece;
}

// The scale groups of `value`, largest first, leaving the part below 1000 in `value`.
std::string scaleGroups(U128& value) {
  std::string out;
  for (const auto& scale : kScales) {
    if (value < scale.value) continue;
    // Only the top group can pass 999. Below 2×10^21 it is at most 1999, which chunkToWords can
    // still index. 234,005 gives "two hundred thirty four thousand" and leaves 5.
    const auto group = static_cast<std::uint32_t>(value / scale.value);
    value %= scale.value;
    push(out, chunkToWords(group) + " " + std::string(scale.word));
  }
  return out;
}

}  // namespace

// The remainder keeps the index inside the table, so 20 wraps to "zero".
std::string_view unitWord(unsigned value) { return kUnitWords[value % 20]; }

std::string chunkToWords(std::uint32_t value) {
  std::string out;
  if (value >= 100) {
    // The index reaches 19 at most for values up to 1999; from 2000 on it would leave the table.
    push(out, kUnitWords[value / 100]);
    push(out, "hundred");
  }
  const std::uint32_t rest = value % 100;
  if (rest >= 20) {
    push(out, kTensWords[rest / 10]);
    if (rest % 10 != 0) push(out, kUnitWords[rest % 10]);
  } else if (rest > 0) {
    push(out, kUnitWords[rest]);
  }
  return out;
}

std::string numberToWords(std::int64_t value) {
  if (value == 0) return "zero";
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
  // counterpart does not fit the signed type.
  U128 magnitude = negative ? U128(0ULL - static_cast<std::uint64_t>(value)) : U128(value);
  std::string out = scaleGroups(magnitude);
  if (magnitude > 0) push(out, chunkToWords(static_cast<std::uint32_t>(magnitude)));
  return negative ? "minus " + out : out;
}

std::optional<std::string> numberToWordsAnd(U128 value) {
  // The limit itself does not fit in 64 bits, so it is multiplied out in the 128-bit type.
  constexpr U128 kLimit = U128(2'000'000'000'000'000'000ULL) * 1000;
  if (value >= kLimit) return std::nullopt;
  if (value == 0) return std::string("zero");
  std::string out = scaleGroups(value);
  const auto rest = static_cast<std::uint32_t>(value);
  // "and" appears only between a hundred and a rest in the last group: 1005 stays "one thousand
  // five".
  if (rest >= 100 && rest % 100 != 0) {
    push(out, std::string(kUnitWords[rest / 100]) + " hundred and " + chunkToWords(rest % 100));
  } else if (rest >= 100) {
    push(out, std::string(kUnitWords[rest / 100]) + " hundred");
  } else if (rest > 0) {
    push(out, chunkToWords(rest));
  }
  return out;
}

// Zeros at the front are kept, so "05" is "zero five".
std::string spellDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (isDigit(c)) push(out, kUnitWords[static_cast<unsigned>(c - '0')]);
  return out;
}

}  // namespace text_processing::tn::en
