// Puts the spaces around ASCII punctuation and quotation marks in normalized text back the
// way the written input had them. Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace text_processing::fst {

// For each ASCII punctuation mark or quotation mark of `input`, pairs its occurrences with the marks standing
// alone in `text` and copies the input's spacing before and after each pair; when the counts
// differ only pairs whose neighbours agree are touched. Runs of spaces collapse to one; the
// ends are left as they are.
std::string postProcessPunct(std::string_view input, std::string_view text);

}  // namespace text_processing::fst
