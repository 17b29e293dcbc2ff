/*
 * Builds the trace line for a token choice that the boosts changed, with both logits going through
 * one number formatter.
 */
#include "Rivulet/asr/streaming/multilingual/detail/BiasedChoice.hpp"

#include <charconv>

namespace rivulet::detail {
namespace {

std::string shortest(float value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // The 'n' in the set matches both inf and nan, so only plain integers such as 12 get the suffix.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";  // no point, exponent, inf or nan
  return text;
}

}  // namespace

std::string biasFlipLine(const std::string& plainText, float plainLogit, const std::string& pickedText,
                         float pickedLogit) {
  return "bias-flip: '" + plainText + "'(" + shortest(plainLogit) + ") -> '" + pickedText + "'(" +
         shortest(pickedLogit) + ")\n";
}

}  // namespace rivulet::detail
