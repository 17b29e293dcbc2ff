/*
 * Walks the text once to check its grammar, then lets from_chars convert it. The walk comes first
 * because from_chars alone would accept "inf" and "nan" and would stop quietly before trailing
 * text.
 */
#include "Quedra/system/DecimalNumber.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quedra {

std::optional<double> decimalNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Counts digits on both sides of the point: ".5" and "5." pass, "." and "-" don't. Empty text
  // also leaves here, so text.front() below has a character to read.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars takes no plus sign.
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;  // an exponent past the range of a double
  return value;
}

}  // namespace quedra
