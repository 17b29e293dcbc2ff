/*
 * Splits a token at its first hyphen and accepts it when the left part is a tens word and the
 * right part a cardinal or ordinal unit.
 */
#include "text_processing/src/itn/en/NumberCompound.hpp"

#include <cstdint>

#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Ordinal.hpp"

namespace text_processing::itn::en::number_compound {

std::optional<std::size_t> hyphenAt(std::string_view lowerToken) {
  const auto hyphen = lowerToken.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  if (!cardinal::tensValue(lowerToken.substr(0, hyphen))) return std::nullopt;
  const std::string_view unit = lowerToken.substr(hyphen + 1);
  std::optional<std::int64_t> value = cardinal::onesValue(unit);
  if (!value) value = ordinal::ordinalWordValue(unit);
  // The ordinal lookup also knows zeroth, tenth and larger words, so the range check is what
  // refuses *twenty-tenth*.
  if (!value || *value < 1 || *value > 9) return std::nullopt;
  return hyphen;
}

}  // namespace text_processing::itn::en::number_compound
