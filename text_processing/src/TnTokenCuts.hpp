// How the written-to-spoken sentence path cuts a sentence into tokens: the shared
// pretokenizing, with markup tags kept whole and a few joins undone that would hide a number
// or a word from every reader (an ellipsis or a comma with no space after it, a curly
// apostrophe before "s").
#pragma once

#include <string_view>
#include <vector>

#include "text_processing/src/Pretoken.hpp"

namespace text_processing::tn {

// The tokens of a sentence as the written-to-spoken span search reads them.
std::vector<Pretoken> tnPretokenize(std::string_view text);

// "...", "…" and longer runs of full stops.
bool isEllipsis(std::string_view text);

// A markup tag such as "<speed=+.2>" or "</speed>": a token no reader may change or read
// across.
bool isMarkup(std::string_view token);

}  // namespace text_processing::tn
