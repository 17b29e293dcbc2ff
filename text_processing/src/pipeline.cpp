#include "text_processing/src/pipeline.hpp"

#include <algorithm>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/custom_rules.hpp"
#include "text_processing/src/pretokenize.hpp"
#include "text_processing/src/span_search.hpp"

namespace text_processing {
namespace {

using platform::unicode::trimWhitespace;

// Priorities of the spoken-to-written sentence cascade.
constexpr std::uint8_t kCustomRulePriority = 110;

std::optional<SpanCandidate> itnSentenceCascade(std::string_view span, bool aviation_reading,
                                                bool keep_second_word) {
  if (auto written = custom_rules::parse(span)) return SpanCandidate{std::move(*written), kCustomRulePriority};
  return std::nullopt;
}

}  // namespace

std::string normalize_inner(std::string_view text, bool keep_second_word) {
  const std::string_view trimmed = trimWhitespace(text);
  if (auto written = custom_rules::parse(trimmed)) return *written;
  return std::string(trimmed);
}

std::string normalize_sentence_inner(std::string_view text, unsigned max_span_tokens, bool aviation_reading,
                                     bool keep_second_word) {
  const std::string_view trimmed = trimWhitespace(text);
  if (trimmed.empty()) return {};
  const auto tokens = pretokenize(trimmed);
  return search_spans(tokens, std::max(max_span_tokens, 1u), [&](std::string_view span) {
    return itnSentenceCascade(span, aviation_reading, keep_second_word);
  });
}

}  // namespace text_processing
