// The spoken-to-written pipelines, for one expression and for a sentence. They never fail:
// with nothing to change they return the trimmed input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_processing/src/span_search.hpp"

namespace text_processing {

// Spoken to written, the whole text as one expression.
std::string normalize_inner(std::string_view text, bool keep_second_word);

// Spoken to written, sentence by spans of at most `max_span_tokens` tokens (raised to 1).
// `keep_second_word` changes nothing here: a lone "second" in running text always stays a
// word.
std::string normalize_sentence_inner(std::string_view text, unsigned max_span_tokens, bool aviation_reading,
                                     bool keep_second_word);

// The sentence cascade on one span text. `every_token_known` tells whether each token of the
// span is in the parsers' vocabulary; when it is not, only the parsers that carry ordinary
// words through are tried, which gives the same answer at a fraction of the cost.
std::optional<SpanCandidate> sentence_cascade(std::string_view span, bool aviation_reading, bool every_token_known);

}  // namespace text_processing
