// Cuts a text into pieces short enough for one Supertonic-3 pass, preferring paragraph, then
// sentence, then comma, then word boundaries. Lengths are user-perceived characters. A word
// longer than the limit stays whole. Stateless; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivulet::Supertonic3TextChunker {

// Sentence ends that are not: a sentence candidate ending with one of these (exact case)
// runs on.
inline constexpr std::string_view abbreviations[] = {
    "Dr.",   "Mr.",  "Mrs.", "Ms.", "Prof.", "Sr.",  "Jr.", "St.",  "Ave.", "Rd.",  "Blvd.",
    "Dept.", "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."};

// The chunks in text order; none for a blank text.
std::vector<std::string> chunk(std::string_view text, int maxLen);

// The sentences of a paragraph: each ends after ".", "!" or "?" and the white space that
// follows, unless the text since the last cut ends with an abbreviation.
std::vector<std::string> splitSentences(std::string_view paragraph);

}  // namespace rivulet::Supertonic3TextChunker
