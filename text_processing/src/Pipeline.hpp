// The spoken-to-written pipelines, for one expression and for a sentence. They never fail:
// with nothing to change they return the trimmed input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_processing/src/SpanSearch.hpp"

namespace text_processing {

// Spoken to written, the whole text as one expression.
std::string normalizeInner(std::string_view text, bool keepSecondWord);

// Spoken to written, sentence by spans of at most `maxSpanTokens` tokens (raised to 1).
// With `keepSecondWord` a span that is only the word "second" stays a word (*wait a
// second*); without it, it is written as an ordinal. Longer spans (*twenty second*) are
// written either way.
std::string normalizeSentenceInner(std::string_view text, unsigned maxSpanTokens, bool aviationReading,
                                   bool keepSecondWord);

// The sentence cascade on one span text. `everyTokenKnown` tells whether each token of the
// span is in the parsers' vocabulary; when it is not, only the parsers that carry ordinary
// words through are tried, which gives the same answer at a fraction of the cost.
std::optional<SpanCandidate> sentenceCascade(std::string_view span, bool aviationReading,
                                             bool everyTokenKnown, bool keepSecondWord = true);

}  // namespace text_processing
