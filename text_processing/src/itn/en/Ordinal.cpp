/*
 * Reads the last word as an ordinal and the words before it as a cardinal, then combines the two
 * into digits with an ordinal suffix. Scale words such as "hundredth" multiply the number before
 * them; the others are added to it. Three tables supply the values, and ordinalWordValue searches
 * them in turn.
 */
#include "text_processing/src/itn/en/Ordinal.hpp"

#include <unordered_map>

#include "text_processing/src/core/OrdinalSuffix.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Table.hpp"

namespace text_processing::itn::en::ordinal {
namespace {

using Table = std::unordered_map<std::string_view, std::int64_t>;

const Table& ordinalOnes() {
  static const Table table{{"zeroth", 0},     {"first", 1},        {"second", 2},      {"third", 3},
                           {"fourth", 4},     {"fifth", 5},        {"sixth", 6},       {"seventh", 7},
                           {"eighth", 8},     {"ninth", 9},        {"tenth", 10},      {"eleventh", 11},
                           {"twelfth", 12},   {"thirteenth", 13},  {"fourteenth", 14}, {"fifteenth", 15},
                           {"sixteenth", 16}, {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19}};
  return table;
}

const Table& ordinalTens() {
  static const Table table{{"twentieth", 20}, {"thirtieth", 30},  {"fortieth", 40},  {"fiftieth", 50},
                           {"sixtieth", 60},  {"seventieth", 70}, {"eightieth", 80}, {"ninetieth", 90}};
  return table;
}

const Table& ordinalScales() {
  static const Table table{
      {"hundredth", 100}, {"thousandth", 1000}, {"millionth", 1000000}, {"billionth", 1000000000}};
  return table;
}

}  // namespace

std::optional<std::int64_t> ordinalWordValue(std::string_view word) {
  if (auto v = lookup(ordinalOnes(), word)) return v;
  if (auto v = lookup(ordinalTens(), word)) return v;
  return lookup(ordinalScales(), word);
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const auto words = text::words(phrase.lower());
  if (words.empty()) return std::nullopt;
  auto last = ordinalWordValue(words.back());
  if (!last) return std::nullopt;
  // A single word stands for itself: *first* is 1st.
  std::int64_t n = *last;
  if (words.size() > 1) {
    // *one hundred and first*: the "and" belongs to the ordinal, not to the number before it.
    std::size_t end = words.size() - 1;
    // In *one hundred and first* the number before the ordinal is cut back to "one hundred",
    // giving 100 + 1 = 101. The "and" is dropped only after a scale word.
    if (end >= 2 && words[end - 1] == "and" && cardinal::scaleValue(words[end - 2])) --end;
    auto before = cardinal::wordsToInt64(text::join(words, 0, end));
    if (!before) return std::nullopt;
    // For *two hundredth* the values are multiplied, 2 * 100 = 200; for *twenty first* they are
    // added, 20 + 1 = 21.
    const bool scale = lookup(ordinalScales(), words.back()).has_value();
    // The ordinal word fills the places the number before it leaves empty: *twenty first*,
    // *one hundred eleventh*. Words that overlap are no ordinal (*one second* is not 3rd).
    if (!scale && *before % (*last < 10 ? 10 : 100) != 0) return std::nullopt;
    // A result too large for 64 bits gives no ordinal instead of a wrapped number.
    const bool overflow =
        scale ? __builtin_mul_overflow(*before, *last, &n) : __builtin_add_overflow(*before, *last, &n);
    if (overflow) return std::nullopt;
  }
  return std::to_string(n) + std::string(text::ordinalSuffix(n));
}

}  // namespace text_processing::itn::en::ordinal
