// Written English into the spoken form the English grapheme-to-phoneme front ends expect:
// clock times with a meridiem, decades, decimals, ordinals, numbers with leading zeros,
// years and cardinals become words, so that no digit reaches the lexicon.
//
// `normalizeForFrontend` keeps the text-normalization library's answer whenever it changed
// the text; otherwise it runs `normalize`, seven ordered regular-expression passes that
// speak what they match through the say-as readings. A match no rule can speak cleanly
// stays as written. A NUL separates parts normalized one by one, so nothing after it is
// lost. Stateless; callable from any thread; never fails.
#pragma once

#include <string>
#include <string_view>

namespace rivulet::EnglishTextNormalizer {

std::string normalizeForFrontend(std::string_view text);
std::string normalize(std::string_view text);

}  // namespace rivulet::EnglishTextNormalizer
