// What the written-to-spoken sentence search looks at around a span: the punctuation after
// it, whether it starts a sentence, and the word that follows it.
#pragma once

#include <vector>

#include "text_processing/src/Pretoken.hpp"
#include "text_processing/src/SpanSearch.hpp"

namespace text_processing::tn {

// How a span of more than one token ends: on a word, on a full stop (which may belong to an
// abbreviation), or on another mark (, ; : ! ? or an ellipsis) that belongs to the sentence.
enum class SpanEnd { word, fullStop, mark };
SpanEnd spanEnd(const std::vector<Pretoken>& tokens, const Span& span);

// Whether token `index` begins a sentence: the first token, or the first after . ! or ?.
bool startsSentence(const std::vector<Pretoken>& tokens, std::size_t index);

// Whether the token at `index`, or the one after it when that is a full stop glued to the word
// before, is a capitalised name standing as its own word.
bool nameAt(const std::vector<Pretoken>& tokens, std::size_t index);

}  // namespace text_processing::tn
