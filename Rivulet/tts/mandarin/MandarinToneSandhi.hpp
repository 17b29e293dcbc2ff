// Tone changes of spoken Mandarin over a syllable list, in place: "bu" and "yi" before
// certain tones, then every run of third tones but its last syllable becomes tone 2.
// Only tones change. Stateless.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Rivulet/tts/mandarin/MandarinSyllable.hpp"

namespace rivulet {

namespace MandarinToneSandhi {
void apply(std::vector<MandarinSyllable>& syllables);
}  // namespace MandarinToneSandhi

// The same with a word segmentation and part-of-speech tags: third-tone runs stay inside
// words and join only at word boundaries, "A bu A" keeps its fourth tone and a lone "yi"
// tagged as a numeral ("m") keeps its first. `words` are half-open syllable ranges, one
// tag per word; both lists have the same length and lie within the syllables.
namespace MandarinToneSandhiPOS {
void apply(std::vector<MandarinSyllable>& syllables, const std::vector<std::pair<int, int>>& words,
           const std::vector<std::string>& tags);
}  // namespace MandarinToneSandhiPOS

}  // namespace rivulet
