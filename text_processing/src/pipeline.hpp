// The spoken-to-written pipelines, for one expression and for a sentence. They never fail:
// with nothing to change they return the trimmed input.
#pragma once

#include <string>
#include <string_view>

namespace text_processing {

// Spoken to written, the whole text as one expression.
std::string normalize_inner(std::string_view text, bool keep_second_word);

// Spoken to written, sentence by spans of at most `max_span_tokens` tokens (raised to 1).
std::string normalize_sentence_inner(std::string_view text, unsigned max_span_tokens, bool aviation_reading,
                                     bool keep_second_word);

}  // namespace text_processing
