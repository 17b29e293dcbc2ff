/*
 * Builds a reading for a word by trying steps in turn: the lexicon row of the stem under an "s"
 * ending, then letter names for a word in capitals, then the parts between case changes. Each part
 * of a compound is named as a letter, looked up, or sent through the same steps again. A word that
 * yields fewer than two parts is spelled out, which ends the recursion. The case questions go to
 * the character helpers, and the lexicon is only read.
 */
#include "Rivulet/tts/luxtts/LuxTtsWordFallback.hpp"

#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/detail/LuxTtsCharacters.hpp"

namespace rivulet::LuxTtsWordFallback {
namespace {

using namespace luxtts_detail;

constexpr std::string_view kPrimary = "\u02C8";
constexpr std::string_view kSecondary = "\u02CC";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isApostrophe(const std::string& character) { return character == "'"; }

}  // namespace

std::string oovPron(const LuxTtsLexicon& lexicon, std::string_view word) {
  // The lower-cased copy serves the suffix tests alone; the steps after them read `word` itself,
  // because its capitals decide between spelling and splitting.
  const std::string w = lowerCased(straightApostrophes(word));
  // These go before the plain "s", which would cut "dog's" to "dog'" and "dogs'" not at all. Both
  // give the stem "dog", and suffixS adds its own ending to that reading.
  for (std::string_view suffix : {std::string_view("'s"), std::string_view("s'")})
    if (endsWith(w, suffix))
      if (const auto* row = lexicon.lookup(w.substr(0, w.size() - suffix.size()))) return suffixS(row->mid);
  if (endsWith(w, "s"))
    if (const auto* row = lexicon.lookup(w.substr(0, w.size() - 1))) return suffixS(row->mid);

  // An apostrophe keeps a word in capitals out of this branch: "O'NEIL" goes on to camelParts and
  // becomes "O'" and "NEIL".
  if (characters(word).size() > 1 && upperCased(word) == word && word.find('\'') == std::string_view::npos)
    return spellLetters(lexicon, word);
  const std::vector<std::string> parts = camelParts(word);
  // A word that does not split would come back from camelParts unchanged, so recursing on it would
  // not end.
  if (parts.size() < 2) return spellLetters(lexicon, word);
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    const std::vector<std::string> partCharacters = characters(part);
    // Tested before the lookup, so a lone letter is read by its name even if the lexicon has a row
    // for it as a word.
    if (partCharacters.size() == 1 && isLetter(part))
      out += letterNameWithStress(lexicon.letter(lowerCased(part)), kPrimary);
    else if (const auto* row = lexicon.lookup(part))
      out += row->mid;
    else
      out += oovPron(lexicon, part);
  }
  return out;
}

std::string suffixS(std::string_view pron) {
  const std::vector<std::string> chars = characters(pron);
  if (chars.empty()) return std::string(pron);
  const std::string& last = chars.back();
  // The sibilant test must come first: "s" and "ʃ" are in the voiceless class too and would
  // otherwise take a bare "s".
  if (isSibilant(last)) return std::string(pron) + "\u026Az";
  if (isVoiceless(last)) return std::string(pron) + "s";
  return std::string(pron) + "z";
}

std::vector<std::string> camelParts(std::string_view word) {
  const std::vector<std::string> chars = characters(word);
  std::vector<std::string> parts;
  // A capital held back from a run because it begins the next part; empty at other times.
  std::string carried;
  std::size_t i = 0;
  while (i < chars.size()) {
    if (isUpper(chars[i])) {
      std::size_t end = i;
      while (end < chars.size() && isUpper(chars[end])) ++end;
      // The run stands whole when the word ends or something other than a lower-case letter or
      // apostrophe follows: "MP3" gives "MP", then "3".
      if (end == chars.size() || !(isLower(chars[end]) || isApostrophe(chars[end]))) {
        std::string run;
        for (std::size_t k = i; k < end; ++k) run += chars[k];
        parts.push_back(std::move(run));
        carried.clear();
      } else {
        std::string run;
        // The last capital belongs to the lower-case letters after it. In "HTMLParser" the run is
        // "HTMLP": "HTML" is stored and "P" carried. A run of one capital stores nothing.
        for (std::size_t k = i; k + 1 < end; ++k) run += chars[k];
        if (!run.empty()) parts.push_back(std::move(run));
        carried = chars[end - 1];
      }
      i = end;
      continue;
    }
    // Takes any character that is not upper case, so a digit opens a part and keeps the lower-case
    // letters behind it, as in "3rd".
    std::string part = carried + chars[i];
    ++i;
    while (i < chars.size() && (isLower(chars[i]) || isApostrophe(chars[i]))) part += chars[i++];
    parts.push_back(std::move(part));
    carried.clear();
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return parts;
}

std::string spellLetters(const LuxTtsLexicon& lexicon, std::string_view word) {
  std::vector<std::string> letters;
  // Digits and signs are dropped here, so a word without letters gives an empty reading.
  for (std::string& character : characters(lowerCased(word)))
    if (isLetter(character)) letters.push_back(std::move(character));
  std::string out;
  for (std::size_t i = 0; i < letters.size(); ++i)
    out += letterNameWithStress(lexicon.letter(letters[i]), i + 1 == letters.size() ? kPrimary : kSecondary);
  return out;
}

std::string letterNameWithStress(std::string_view name, std::string_view mark) {
  std::vector<std::string> rest;
  for (std::string& character : characters(name))
    if (!isStressMark(character)) rest.push_back(std::move(character));
  std::string out;
  bool placed = false;
  for (const std::string& character : rest) {
    if (!placed && isVowel(character)) {
      out += mark;
      placed = true;
    }
    out += character;
  }
  // Without a vowel the mark leads; an empty name therefore yields the mark alone.
  return placed ? out : std::string(mark) + out;
}

}  // namespace rivulet::LuxTtsWordFallback
