// Text helpers of the Whisper package: the word-normalizing form used to compare words and
// the trimming of special-token characters. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace susurra {

// Lower-cased, "-" made a space, punctuation removed, runs of spaces collapsed to one and
// whitespace trimmed from both ends.
std::string normalized(std::string_view text);

// The text without leading and trailing "<", "|" and ">" characters; inner ones stay.
std::string trimmingSpecialTokenCharacters(std::string_view text);

}  // namespace susurra
