/*
 * Reads an address in one pass over its words: house number, optional direction, street words up
 * to a suffix, then whatever follows a comma. Each part adds its spoken form to one token list,
 * joined at the end. Without a valid number or a suffix there is no answer, so ordinary text
 * beginning with a number is mostly left alone.
 */
#include "text_processing/src/tn/en/Address.hpp"

#include <algorithm>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/AddressTables.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"

namespace text_processing::tn::en::address {
namespace {

// Borrows the year reading, which groups digits in pairs, and swaps its *oh* for *zero*.
std::string houseNumber(std::uint32_t value) {
  const std::string year = date::verbalizeYear(value);
  std::string out;
  for (auto piece : splitAt(year, ' ')) {
    if (!out.empty()) out += ' ';
    out += piece == "oh" ? std::string_view("zero") : piece;
  }
  return out;
}

std::optional<std::string_view> lookup(const Table& table, std::string_view key) {
  const auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  // An address must end in a letter or digit, so a closing full stop or comma means no answer.
  if (!t.empty() && !isLetter(t.back()) && !isDigit(t.back())) return std::nullopt;
  // The house number: digits up to the first white space or comma.
  const std::size_t houseEnd = t.find_first_of(" ,\t\n\v\f\r");
  const std::string_view houseText = t.substr(0, houseEnd);
  const bool ascii = std::all_of(houseText.begin(), houseText.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // A quick refusal before any splitting. A first word with bytes outside ASCII skips this test
  // and is left to `toU64`.
  if (ascii && !isDigits(houseText)) return std::nullopt;
  // Puts spaces around commas so that each becomes a word of its own, which the checks below
  // compare with ",".
  const std::string spaced = text::replaceAll(t, ",", " , ");
  const auto words = text::words(spaced);
  if (words.size() < 2) return std::nullopt;
  auto house = toU64(words[0]);
  // The bound keeps the cast to 32 bits from losing digits.
  if (!house || *house > 0xFFFFFFFFULL) return std::nullopt;
  std::vector<std::string> tokens = {houseNumber(static_cast<std::uint32_t>(*house))};
  std::size_t i = 1;
  // Looked up as written, so *N* is a direction and *n* is an ordinary street word.
  if (auto direction = lookup(directionals(), words[1])) {
    tokens.emplace_back(*direction);
    i = 2;
  }
  bool suffixFound = false;
  // Stops just after the first suffix. A comma before any suffix means that this is no street
  // address.
  for (; i < words.size() && !suffixFound; ++i) {
    if (words[i] == ",") return std::nullopt;
    if (auto suffix = lookup(suffixes(), asciiLower(words[i]))) {
      tokens.emplace_back(*suffix);
      suffixFound = true;
    } else if (auto ordinalWords = ordinal::parse(words[i])) {
      tokens.push_back(std::move(*ordinalWords));
    } else {
      tokens.emplace_back(words[i]);
    }
  }
  if (!suffixFound) return std::nullopt;
  // Only a comma or the end may follow the suffix: *12 Main St Apt 4* gets no answer.
  if (i < words.size() && words[i] != ",") return std::nullopt;
  for (; i < words.size(); ++i) {
    if (auto state = lookup(states(), words[i])) {
      // Five digits after the street are read one by one, as a ZIP code is.
      tokens.emplace_back(*state);
    } else if (words[i].size() == 5 && isDigits(words[i])) {
      tokens.push_back(spellDigits(words[i]));
    } else {
      tokens.emplace_back(words[i]);
    }
  }
  std::string out;
  for (const auto& token : tokens) {
    // No space goes before a comma, giving *Street, Springfield*.
    if (!out.empty() && token != ",") out += ' ';
    out += token;
  }
  return out;
}

}  // namespace text_processing::tn::en::address
