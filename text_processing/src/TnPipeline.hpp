// The written-to-spoken pipelines: one expression, and a sentence searched by spans.
// They never fail: with nothing to read aloud they return the trimmed input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_processing/src/SpanSearch.hpp"

namespace text_processing::tn {

// Written to spoken, the whole text as one expression.
std::string tnNormalize(std::string_view text);

// The span cascade: the first parser that answers, with its priority; nothing for an
// empty text or when no parser answers.
std::optional<SpanCandidate> tnParseSpan(std::string_view text);

// Written to spoken, sentence by spans of at most `maxSpanTokens` tokens (raised to 1).
std::string tnNormalizeSentenceWithMaxSpan(std::string_view text, unsigned maxSpanTokens);

}  // namespace text_processing::tn
