/*
 * Chooses thresholds by vocabulary size and reads tuning overrides from the environment. Each
 * default function passes through a typed reader that treats a malformed value like an unset one,
 * so value_or supplies the built-in number in both cases. Values are not cached, so a changed
 * variable takes effect at the next call.
 */
#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace rivulet::ContextBiasingConstants {
namespace {

// Copied at once because a later change to the environment may invalidate getenv's pointer. A
// variable set to nothing gives an empty string, not absence.
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Created on first use and kept for the life of the process. A process locale with a decimal comma
// would otherwise stop parsing "0.5" at the point.
locale_t posixLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

VocabSizeConfig rescorerConfig(std::int64_t vocabSize) {
  // The larger limit is tested first, since a size above it passes both tests. 100 terms still
  // give 0.55; 101 give 0.60.
  if (vocabSize > extraLargeVocabThreshold) return {0.60f, 4.5f};
  if (vocabSize > largeVocabThreshold) return {0.55f, 4.5f};
  return {0.50f, 4.5f};
}

std::optional<std::int64_t> envInt(const char* name) {
  const auto value = environmentValue(name);
  if (!value || value->empty()) return std::nullopt;
  std::string_view digits = *value;
  const bool negative = digits.front() == '-';
  // Strips one sign only, so "+-5" fails at the digit test and "-" alone fails just below.
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Accumulate negatively so the most negative value fits too.
  std::int64_t result = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Checks before multiplying, as signed overflow is undefined. At -922337203685477580, a next
    // digit of 8 just fits and 9 is refused.
    if (result < (INT64_MIN + digit) / 10) return std::nullopt;
    result = result * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
    // refused.
    if (result == INT64_MIN) return std::nullopt;
    result = -result;
  }
  return result;
}

std::optional<float> envFloat(const char* name) {
  const auto value = environmentValue(name);
  if (!value || value->empty() || isBlank(value->front())) return std::nullopt;
  char* end = nullptr;
  const float parsed = strtof_l(value->c_str(), &end, posixLocale());
  // The first test catches text with no number, the second trailing characters, as in "2.0x".
  if (end == value->c_str() || *end != '\0') return std::nullopt;
  return parsed;
}

std::optional<bool> envBool(const char* name) {
  const auto value = environmentValue(name);
  if (!value) return std::nullopt;
  std::string lowered = *value;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on") return true;
  if (lowered == "0" || lowered == "false" || lowered == "no" || lowered == "off") return false;
  return std::nullopt;
}

std::int64_t defaultShortTermCbwTaperPivot() { return envInt("RIVL_CBW_TAPER_PIVOT").value_or(1); }
float defaultShortTermCbwTaperExponent() { return envFloat("RIVL_CBW_TAPER_EXP").value_or(2.0f); }
float defaultSpotterRescueMinSimilarity() { return envFloat("RIVL_SPOTTER_MIN_SIM").value_or(0.0f); }
float defaultSpotterRescueMultiWordMinSimilarity() {
  return envFloat("RIVL_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
}
// An unrecognized word such as "disabled" leaves the rescue on.
bool defaultSpotterRescueEnabled() { return envBool("RIVL_SPOTTER_RESCUE").value_or(true); }

}  // namespace rivulet::ContextBiasingConstants
