/*
 * Turns environment text into thresholds, counts and on/off switches, falling back to a default
 * when the text can't be used. The parse functions take the text as an argument and touch no
 * environment, while the three switch functions at the end read their variable anew on each call.
 */
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace rivulet::detail {
namespace {

// The whole text must be a number: for "0.01x" strtod stops at the x, and the result is nullopt.
std::optional<double> number(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(value->c_str(), &end);
  if (end != value->c_str() + value->size()) return std::nullopt;
  return parsed;
}

std::string lowered(std::string text) {
  // tolower needs a value in the unsigned char range; a negative char would be undefined
  // behaviour.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

float parseVadRmsThreshold(const std::optional<std::string>& value) {
  const auto parsed = number(value);
  // A nan fails both comparisons and so turns the gate off.
  return parsed && *parsed > 0 && *parsed < 1 ? static_cast<float>(*parsed) : 0.0f;
}

std::int64_t parseVadHangoverChunks(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 2;
  std::string_view text = *value;
  // from_chars accepts no leading plus sign. A lone "+" becomes empty here and falls back to 2.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 2;
  return parsed >= 1 ? parsed : 2;
}

float parseRescueRmsThreshold(const std::optional<std::string>& value) {
  const auto parsed = number(value);
  // No range check applies, so zero and negative numbers pass through.
  return parsed ? static_cast<float>(*parsed) : 0.0025f;
}

bool parseBiasLogSwitch(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "0" && lowered(*value) != "false";
}

bool saysNo(const std::string& value) {
  const std::string word = lowered(value);
  return word == "0" || word == "false" || word == "no";
}

// The variable disables the rescue, so the sense is reversed: "1" turns it off and "no" keeps it
// on.
bool parseBlankRescueEnabled(const std::optional<std::string>& value) { return !value || saysNo(*value); }

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

bool smartSpeculativeEnabled() {
  const auto value = environmentValue("RIVULET_ENABLE_SMART_SPECULATIVE");
  return !value || !saysNo(*value);
}

// Only presence counts, so even "0" switches the look-ahead off.
bool lookAheadDisabled() { return environmentValue("RIVULET_DISABLE_TRIPLE_STAGE").has_value(); }

bool tokenPreallocationDisabled() { return environmentValue("RIVULET_DISABLE_TOKEN_PREALLOC").has_value(); }

}  // namespace rivulet::detail
