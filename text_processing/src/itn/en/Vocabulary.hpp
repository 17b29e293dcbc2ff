// The words the spoken-to-written parsers of the sentence cascade read.
//
// A span of a sentence that holds a token outside this vocabulary can only be read by the
// user's replacement rules, the electronic-address parser and the time parser's "ten to five
// p m" form, which carry ordinary words through; the sentence pipeline skips the other
// parsers for it, which keeps the span search cheap. Built once on first use; safe to call
// from any thread.
#pragma once

#include <string_view>

namespace text_processing::itn::en::vocabulary {

// True when a lower-case token may be (part of) a word one of those parsers reads: a number,
// ordinal, currency, unit, month, time, whitelist or punctuation word, or such a word run
// together with a suffix the parsers match without a space (*fivethousand*, *ninegmt*).
bool isKnownToken(std::string_view lowerToken);

}  // namespace text_processing::itn::en::vocabulary
