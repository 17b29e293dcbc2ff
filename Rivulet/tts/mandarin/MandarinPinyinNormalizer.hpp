// Pinyin syllables into MandarinSyllable: tone-marked ("zhōng") or tone-digit ("zhong1").
// Stateless; thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "Rivulet/tts/mandarin/MandarinSyllable.hpp"

namespace rivulet::MandarinPinyinNormalizer {

// Each marked vowel becomes its plain letter and sets the tone; "ü" becomes "v"; other
// characters stay. Tone 5 without a mark. Never fails.
MandarinSyllable normalize(std::string_view syllable);

// A tone digit 1 to 5 after lower-cased letters a to z (ü as "v"); nothing otherwise.
std::optional<MandarinSyllable> parseDigitForm(std::string_view token);

}  // namespace rivulet::MandarinPinyinNormalizer
