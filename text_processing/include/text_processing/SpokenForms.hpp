// What the speech package may ask of the process-wide replacement rules beyond the C
// interface (tp.h): which rules a word takes part in. Thread-safe, like the rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text_processing {

// The spoken forms of the replacement rules that have the lower-case word `word` among
// their words, in rule order; empty when none has.
std::vector<std::string> spokenFormsContaining(std::string_view word);

}  // namespace text_processing
