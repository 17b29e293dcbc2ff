/*
 * Turns text into phonemes in one pass: phonemize trims the text, unifies its apostrophes, splits
 * it into tokens and joins what the tokens yield with spaces. Single punctuation characters are
 * filtered and attached there, while other tokens go to resolveWord, which tries its sources in a
 * fixed order and stops at the first usable answer. Hyphenated words come back to resolveWord
 * piece by piece. The lexicons are only read, so they must be filled before the call.
 */
#include "Rivulet/tts/kokoro/KokoroAneEnglishPhonemizer.hpp"

#include <array>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/EnglishInitialisms.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

using namespace TtsTextCharacters;

const AppLogger& kokoroAneEnglishPhonemizerLogger() {
  return AppLogger::shared("KokoroAneEnglishPhonemizer");
}

constexpr std::array<std::string_view, 3> smartApostrophes = {"\u2019", "\u2018", "\u02BC"};
// Entries are lower case with a plain apostrophe, because candidates are put in that form before
// the comparison.
constexpr std::array<std::string_view, 6> knownLeadingApostropheWords = {"'cause", "'em",   "'til",
                                                                         "'tis",   "'twas", "'twere"};

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Whether the letters after the apostrophe at `index` make one of the known clipped words.
bool startsKnownLeadingApostropheWord(const std::vector<std::string>& characters, std::size_t index) {
  std::size_t j = index + 1;
  if (j >= characters.size() || !isLetter(characters[j])) return false;
  std::string run;
  while (j < characters.size() && isLetter(characters[j])) run += characters[j++];
  // The whole run of letters has to match: "'Tis" is accepted through lower-casing, but "'emails"
  // isn't taken for "'em".
  const std::string candidate = "'" + platform::unicode::toLower(run);
  for (std::string_view known : knownLeadingApostropheWords)
    if (candidate == known) return true;
  return false;
}

}  // namespace

// Must run before splitWords, which recognizes only the plain apostrophe.
std::string KokoroAneEnglishPhonemizer::normalizeApostrophes(std::string_view text) {
  std::string out;
  for (const std::string& character : platform::unicode::graphemeClusters(text)) {
    bool smart = false;
    for (std::string_view apostrophe : smartApostrophes) smart = smart || character == apostrophe;
    out += smart ? "'" : character;
  }
  return out;
}

// An apostrophe is judged by its neighbours: "dogs' 'tis" gives "dogs", "'" and "'tis". The first
// one has no letter or number after it and stands alone, while the second opens a known clipped
// word.
std::vector<std::string> KokoroAneEnglishPhonemizer::splitWords(std::string_view text) {
  const std::vector<std::string> characters = platform::unicode::graphemeClusters(text);
  std::vector<std::string> tokens;
  std::string current;
  const auto close = [&] {
    if (!current.empty()) tokens.push_back(std::move(current));
    // A moved-from string has unspecified contents, so it is cleared before reuse.
    current.clear();
  };
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string& c = characters[i];
    if (isWhitespace(c)) {
      close();
    } else if (c == "'") {
      if (!current.empty()) {
        const bool inner =
            i + 1 < characters.size() && (isLetter(characters[i + 1]) || isNumber(characters[i + 1]));
        if (inner) {
          current += c;
        } else {
          close();
          tokens.push_back(c);
        }
      } else if (startsKnownLeadingApostropheWord(characters, i)) {
        current = c;
      } else {
        tokens.push_back(c);
      }
    } else if (isLetter(c) || isNumber(c) || c == "-") {
      // A hyphen joins whatever stands next to it, so "well-known" stays one token, and a hyphen
      // between spaces becomes a token of its own.
      current += c;
    } else {
      close();
      tokens.push_back(c);
    }
  }
  close();
  return tokens;
}

// Hyphens are dropped, not replaced: "Well-Known" becomes "wellknown". A word made only of hyphens
// gives an empty key.
std::string KokoroAneEnglishPhonemizer::normalizeKey(std::string_view word) {
  std::string out;
  for (char32_t scalar : platform::unicode::decodeUtf8(platform::unicode::toLower(word)))
    if (isLetterOrMarkScalar(scalar) || isDecimalDigitScalar(scalar) || scalar == U'\'')
      platform::unicode::appendUtf8(out, scalar);
  return out;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::spellAsLetterNames(const std::string& word) const {
  if (word.empty() || caseSensitiveWordToPhonemes.empty()) return std::nullopt;
  std::vector<std::string> letters;
  for (const std::string& character : platform::unicode::graphemeClusters(word)) {
    const auto found = caseSensitiveWordToPhonemes.find(character);
    // One character without phonemes gives up the whole spelling, so the caller never gets a
    // partly spelled word. Characters are looked up as written, so case matters.
    if (found == caseSensitiveWordToPhonemes.end() || found->second.empty()) return std::nullopt;
    letters.push_back(join(found->second, ""));
  }
  return join(letters, " ");
}

std::optional<std::string> KokoroAneEnglishPhonemizer::resolveWord(const std::string& word,
                                                                   const Fallback& fallback) const {
  const std::string key = normalizeKey(word);
  const std::string lower = platform::unicode::toLower(word);
  // The user's entries come first and so outrank even the letter-name overrides; they are finished
  // phoneme strings and need no joining.
  if (auto found = customLexicon.find(word); found != customLexicon.end()) return found->second;
  if (auto found = customLexicon.find(key); found != customLexicon.end()) return found->second;

  if (EnglishInitialisms::letterNameOverrides().contains(word)) {
    // Tried before the bundled lexicons, which may hold the same letters as an ordinary word. If
    // the spelling fails, the search carries on below.
    if (auto spelled = spellAsLetterNames(word)) return spelled;
    kokoroAneEnglishPhonemizerLogger().warning(
        "Letter-name override '" + word +
        "' unspellable (missing per-letter lexicon entries); falling back to the bundled pronunciation");
  }

  const std::vector<std::string>* entry = nullptr;
  // The case-sensitive lexicon goes first, so an entry for a word as written beats its lower-case
  // namesake.
  if (auto found = caseSensitiveWordToPhonemes.find(word); found != caseSensitiveWordToPhonemes.end())
    entry = &found->second;
  else if (auto found = caseSensitiveWordToPhonemes.find(key); found != caseSensitiveWordToPhonemes.end())
    entry = &found->second;
  else if (auto found = wordToPhonemes.find(lower); found != wordToPhonemes.end())
    entry = &found->second;
  else if (auto found = wordToPhonemes.find(key); found != wordToPhonemes.end())
    entry = &found->second;
  // An empty entry ends the lexicon lookups without being an answer; the steps below still run.
  if (entry != nullptr && !entry->empty()) return join(*entry, "");

  if (EnglishInitialisms::isCandidate(word))
    if (auto spelled = spellAsLetterNames(word)) return spelled;

  // Has to come before the fallback, whose key has lost the hyphens and so the boundaries between
  // the parts.
  if (word.find('-') != std::string::npos)
    if (auto compound = resolveHyphenatedCompound(word, fallback)) return compound;

  if (key.empty()) return std::nullopt;
  std::optional<std::vector<std::string>> tokens;
  try {
    tokens = fallback(key);
  } catch (const std::exception& error) {
    kokoroAneEnglishPhonemizerLogger().warning("G2P failed on word '" + key + "': " + error.what());
    throw;
  }
  if (tokens && !tokens->empty()) return join(*tokens, "");
  kokoroAneEnglishPhonemizerLogger().warning("G2P returned nil for word '" + key + "' \u2014 skipping");
  return std::nullopt;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::resolveHyphenatedCompound(
    const std::string& word, const Fallback& fallback) const {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t dash = word.find('-', start);
    const std::size_t end = dash == std::string::npos ? word.size() : dash;
    // Leading, trailing and doubled hyphens leave no empty pieces: "-well--known" gives "well" and
    // "known".
    if (end > start) pieces.push_back(word.substr(start, end - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  // A single piece isn't a compound. Pieces contain no hyphen, so the recursion through
  // resolveWord goes one level deep.
  if (pieces.size() < 2) return std::nullopt;
  std::vector<std::string> resolved;
  for (const std::string& piece : pieces) {
    std::optional<std::string> phonemes = resolveWord(piece, fallback);
    // One unresolved piece rejects the compound, and resolveWord then offers the whole key to the
    // fallback.
    if (!phonemes || phonemes->empty()) return std::nullopt;
    resolved.push_back(std::move(*phonemes));
  }
  return join(resolved, " ");
}

std::string KokoroAneEnglishPhonemizer::phonemize(std::string_view text, const Fallback& fallback) const {
  const std::string trimmed = trimWhitespaceAndNewlines(text);
  if (trimmed.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");
  std::vector<std::string> parts;
  for (const std::string& token : splitWords(normalizeApostrophes(trimmed))) {
    if (token.empty()) continue;
    const bool single = platform::unicode::graphemeClusters(token).size() == 1;
    if (single && !isLetter(token) && !isNumber(token)) {
      if (!allowedPunctuation.contains(token)) continue;
      // For "Hello, world!" the comma joins the phonemes of "Hello" and the exclamation mark those
      // of "world", with no space before either. Punctuation at the very start has no word to join
      // and becomes a part itself.
      if (parts.empty())
        parts.push_back(token);
      else
        parts.back() += token;
      continue;
    }
    if (std::optional<std::string> phonemes = resolveWord(token, fallback))
      parts.push_back(std::move(*phonemes));
  }
  std::string result = join(parts, " ");
  // Reached when, for example, the text held only punctuation that isn't allowed or words that
  // nothing could resolve.
  if (result.empty())
    throw KokoroAneError::inputProcessingFailed("produced no phonemes for input '" + trimmed + "'");
  return result;
}

}  // namespace rivulet
