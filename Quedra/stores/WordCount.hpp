// Word counting for the figures of a delivered dictation.
#pragma once

#include <cstdint>
#include <string_view>

namespace quedra {

// The number of maximal runs of characters that are not Unicode white space; spaces,
// tabs and line breaks all separate words. Empty or all-white-space text counts 0.
std::int64_t countWords(std::string_view text);

}  // namespace quedra
