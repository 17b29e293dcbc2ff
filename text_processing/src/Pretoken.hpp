// Cutting a sentence into tokens and gluing output back together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text_processing {

// One token of a sentence: never empty, never white space. `separator` is one space when
// the token starts a word other than the sentence's first, else empty, or kCompoundJoint.
struct Pretoken {
  std::string text;
  std::string_view separator;
};

// The separator of the second half of a hyphenated number compound cut in two (*twenty-five*):
// written back as the hyphen, read inside a span as a space, and never a span's edge, so the
// compound is read whole or left whole.
inline constexpr std::string_view kCompoundJoint = "-";

// Splits at Unicode white space, then splits edge punctuation off each word and cuts the
// word's middle at the inner split characters.
std::vector<Pretoken> pretokenize(std::string_view text);

// Appends `separator` and `text`; with an empty separator, puts a space between a closing
// mark (! ) ? ] } or en dash) already in the output and a following ASCII letter or digit.
void pushDetokenized(std::string& output, std::string_view separator, std::string_view text);

}  // namespace text_processing
