// Pinyin syllables into the Kokoro Mandarin phoneme text: the initial's bopomofo letter,
// one symbol for the whole final, "ㄦ" for erhua and the tone as an ASCII digit; and the
// punctuation that passes to the synthesizer unchanged. Tables built once; thread-safe.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace rivulet::MandarinBopomofoMap {

// Nothing when the syllable has no encoding (an unknown final, the empty syllable).
std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua);

// One-character texts.
const std::set<std::string, std::less<>>& allowedPunctuation();
const std::map<std::string, std::string, std::less<>>& initialMap();
const std::map<std::string, std::string, std::less<>>& finalMap();

}  // namespace rivulet::MandarinBopomofoMap
