// Readings of words the LuxTTS lexicon has no row for: possessives and plurals of known
// words, words in capitals read letter by letter, and mixed-case compounds read part by
// part. Nothing is guessed from spelling: whatever is neither is spelled out. Pure
// functions over an immutable lexicon; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class LuxTtsLexicon;

namespace LuxTtsWordFallback {

// The reading of a word without a lexicon row.
std::string oovPron(const LuxTtsLexicon& lexicon, std::string_view word);
// The English "-s" ending after a reading: "ɪz" after a sibilant, "s" after a voiceless
// sound, "z" otherwise; an empty reading stays empty.
std::string suffixS(std::string_view pron);
// The word cut where its letter case changes: "HTMLParser" -> "HTML", "Parser";
// "O'Neil" -> "O'", "Neil".
std::vector<std::string> camelParts(std::string_view word);
// The word's letters by name, secondary stress on each but the last, which takes primary.
std::string spellLetters(const LuxTtsLexicon& lexicon, std::string_view word);
// `name` without its stress marks, `mark` placed before its first vowel (else in front).
std::string letterNameWithStress(std::string_view name, std::string_view mark);

}  // namespace LuxTtsWordFallback
}  // namespace rivulet
