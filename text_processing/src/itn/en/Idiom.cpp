/*
 * Marks the scale words of rough counts in one pass from left to right, so that a mark can rest on
 * the word before it and on the mark already set there.
 */
#include "text_processing/src/itn/en/Idiom.hpp"

#include <string_view>

#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::idiom {
namespace {

bool isRoughQuantity(std::string_view word) {
  return word == "few" || word == "several" || word == "many" || word == "couple";
}

}  // namespace

std::vector<bool> roughCounts(const std::vector<std::string>& lowerTokens) {
  std::vector<bool> rough(lowerTokens.size(), false);
  for (std::size_t i = 1; i < lowerTokens.size(); ++i) {
    if (!cardinal::scaleValue(lowerTokens[i])) continue;
    const std::string_view previous = lowerTokens[i - 1];
    // In *few hundred thousand*, "hundred" is marked because of "few", and "thousand" because
    // "hundred" is marked.
    rough[i] = rough[i - 1] || isRoughQuantity(previous) || cardinal::isWrittenNumber(previous) ||
               (previous == "of" && i >= 2 && lowerTokens[i - 2] == "couple");
  }
  return rough;
}

}  // namespace text_processing::itn::en::idiom
