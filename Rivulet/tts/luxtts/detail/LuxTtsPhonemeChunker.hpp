// Cuts a phoneme string that holds more ids than one synthesis call takes into pieces that
// each fit: at clause punctuation where it can, else between words. A word is never cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {
class LuxTtsTokenizer;
}

namespace rivulet::luxtts_detail {

// Pieces of at most `maxIds` ids each, in order and trimmed; the whole string when it fits.
// Throws LuxTtsError(inputTooLong) when a single word holds more than `maxIds` ids.
std::vector<std::string> chunkPhonemes(std::string_view phonemes, const LuxTtsTokenizer& tokenizer,
                                       std::size_t maxIds);

}  // namespace rivulet::luxtts_detail
