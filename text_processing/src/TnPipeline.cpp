#include "text_processing/src/TnPipeline.hpp"

#include <array>
#include <cstdint>

#include "text_processing/src/Pretoken.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Address.hpp"
#include "text_processing/src/tn/en/Cardinal.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Decimal.hpp"
#include "text_processing/src/tn/en/Electronic.hpp"
#include "text_processing/src/tn/en/Fraction.hpp"
#include "text_processing/src/tn/en/Math.hpp"
#include "text_processing/src/tn/en/Measure.hpp"
#include "text_processing/src/tn/en/Money.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"
#include "text_processing/src/tn/en/Range.hpp"
#include "text_processing/src/tn/en/Roman.hpp"
#include "text_processing/src/tn/en/Serial.hpp"
#include "text_processing/src/tn/en/Telephone.hpp"
#include "text_processing/src/tn/en/Time.hpp"
#include "text_processing/src/tn/en/Whitelist.hpp"
#include "text_processing/src/tn/en/Word.hpp"

namespace text_processing::tn {
namespace {

using Parser = std::optional<std::string> (*)(std::string_view);

struct Ranked {
  Parser parse;
  std::uint8_t priority;
};

// Tried in this order; the order of trying is not the order of priority.
constexpr std::array kSpanCascade = {
    Ranked{en::whitelist::parse, 100}, Ranked{en::math::parse, 96},    Ranked{en::roman::parse, 94},
    Ranked{en::money::parse, 95},      Ranked{en::measure::parse, 90}, Ranked{en::address::parse, 89},
    Ranked{en::date::parse, 88},       Ranked{en::time::parse, 85},    Ranked{en::fraction::parse, 81},
    Ranked{en::electronic::parse, 82}, Ranked{en::range::parse, 79},   Ranked{en::telephone::parse, 78},
    Ranked{en::ordinal::parse, 75},    Ranked{en::decimal::parse, 73}, Ranked{en::cardinal::parse, 70},
    Ranked{en::serial::parse, 65},     Ranked{en::word::parse, 60},
};

// The address, serial-code and word parsers read only within sentences.
constexpr std::array<Parser, 14> kExpressionCascade = {
    en::whitelist::parse, en::math::parse,    en::roman::parse,    en::money::parse,      en::measure::parse,
    en::date::parse,      en::time::parse,    en::fraction::parse, en::electronic::parse, en::range::parse,
    en::telephone::parse, en::ordinal::parse, en::decimal::parse,  en::cardinal::parse,
};

}  // namespace

std::string tnNormalize(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  for (Parser parse : kExpressionCascade)
    if (auto result = parse(trimmed)) return *result;
  return std::string(trimmed);
}

std::optional<SpanCandidate> tnParseSpan(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const auto& ranked : kSpanCascade)
    if (auto result = ranked.parse(text)) return SpanCandidate{std::move(*result), ranked.priority};
  return std::nullopt;
}

std::string tnNormalizeSentenceWithMaxSpan(std::string_view text, unsigned maxSpanTokens) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return {};
  std::string quoted(trimmed);
  for (std::size_t at = quoted.find("``"); at != std::string::npos; at = quoted.find("``", at + 1))
    quoted.replace(at, 2, "\"");
  const auto tokens = pretokenize(quoted);
  return searchSpans(tokens, maxSpanTokens, [](const Span& span) { return tnParseSpan(span.text); });
}

}  // namespace text_processing::tn
