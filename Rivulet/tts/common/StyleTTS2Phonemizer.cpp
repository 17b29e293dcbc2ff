/*
 * Turns text into phonemes word by word. phonemize trims and normalizes the text, splits it, and
 * takes each word through a fixed chain of sources, where the first that answers wins:
 * punctuation, forced letter names, lexicon, initialism, model. Lexicon and model tokens are
 * joined and their shorthand capitals expanded before they join the output. A word that falls
 * through the chain is kept as written but does not count as resolved, and a text with no resolved
 * word at all ends in an exception.
 */
#include "Rivulet/tts/common/StyleTTS2Phonemizer.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "Rivulet/tts/common/EnglishInitialisms.hpp"
#include "Rivulet/tts/common/EnglishTextNormalizer.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

// The punctuation symbols of the phoneme alphabet; a word made only of them passes as is.
const std::vector<std::string>& punctuationSymbols() {
  // Built once on first use, which the language guarantees even with concurrent callers; the
  // returned reference stays valid afterwards.
  static const std::vector<std::string> symbols = {";", ":", ",",  ".", "!", "?", "¡", "¿",
                                                   "—", "…", "\"", "«", "»", "“", "”", " "};
  return symbols;
}

char32_t firstScalar(std::string_view character) {
  const auto scalars = platform::unicode::decodeUtf8(character);
  return scalars.empty() ? U'\0' : scalars.front();
}

// Tests the Unicode Alphabetic property, which is wider than the letter categories: the Roman
// numeral "Ⅳ" passes too.
bool isLetter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)) != 0; }

// Any numeric type counts, so "½" and "²" stay inside a word here, although isKeyScalar later
// drops them from the lookup key.
bool isNumber(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Letters and marks (every L and M category), decimal digits and the apostrophe.
bool isKeyScalar(char32_t c) {
  if (c == U'\'') return true;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

std::string joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const auto& token : tokens) out += token;
  return out;
}

// Counts grapheme clusters instead of bytes, so the cut never lands inside a multi-byte character
// or between a letter and its accent.
std::string prefix(std::string_view text, std::size_t characters) {
  std::string out;
  const auto clusters = platform::unicode::graphemeClusters(text);
  for (std::size_t i = 0; i < clusters.size() && i < characters; ++i) out += clusters[i];
  return out;
}

}  // namespace

StyleTTS2Phonemizer::StyleTTS2Phonemizer(LexiconAssetCache::Table wordToPhonemes,
                                         LexiconAssetCache::Table caseSensitiveWordToPhonemes,
                                         GraphemeToPhoneme graphemeToPhoneme)
    : wordToPhonemes_(std::move(wordToPhonemes)),
      caseSensitiveWordToPhonemes_(std::move(caseSensitiveWordToPhonemes)),
      graphemeToPhoneme_(std::move(graphemeToPhoneme)) {}

// Working byte by byte is sound because each byte of a multi-byte UTF-8 character is 0x80 or
// higher and cannot equal one of these capitals. For example, "dA" becomes "deɪ".
std::string StyleTTS2Phonemizer::expandShorthand(std::string_view tokens) {
  std::string out;
  for (const char c : tokens) {
    switch (c) {
      case 'A':
        out += "eɪ";
        break;
      case 'I':
        out += "aɪ";
        break;
      case 'O':
        out += "oʊ";
        break;
      case 'W':
        out += "aʊ";
        break;
      case 'Y':
        out += "ɔɪ";
        break;
      default:
        out += c;  // bytes of other characters, multi-byte ones included, pass unchanged
    }
  }
  return out;
}

// A character is classed by its first scalar, so combining marks follow their base letter.
// "well-known, yes" gives "well-known", "," and "yes".
std::vector<std::string> StyleTTS2Phonemizer::splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto flush = [&] {
    // The guard keeps runs of spaces and adjacent punctuation from producing empty words. The
    // clear below is needed because a moved-from string has an unspecified value.
    if (!current.empty()) words.push_back(std::move(current));
    current.clear();
  };
  for (const auto& character : platform::unicode::graphemeClusters(text)) {
    const char32_t scalar = firstScalar(character);
    if (platform::unicode::isWhitespace(scalar)) {
      flush();
    } else if (isLetter(scalar) || isNumber(scalar) || scalar == U'\'' || scalar == U'-') {
      current += character;
    } else {
      flush();
      words.push_back(character);
    }
  }
  flush();
  return words;
}

// Hyphens vanish without splitting the word: "Well-known" becomes "wellknown", while "Don't"
// becomes "don't". A word of symbols alone gives an empty key.
std::string StyleTTS2Phonemizer::normalizeKey(std::string_view word) {
  std::u32string kept;
  for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(word)))
    if (isKeyScalar(c)) kept.push_back(c);
  return platform::unicode::encodeUtf8(kept);
}

// Tries the word as written first, so an entry that depends on capitals wins over the folded form.
// The normalized key is then tried in the case-sensitive table and last in the general one, so
// their keys must have the form normalizeKey gives. An entry with no tokens is returned as found,
// and the caller has to check for that.
std::optional<std::vector<std::string>> StyleTTS2Phonemizer::lookupLexicon(const std::string& word) const {
  if (const auto exact = caseSensitiveWordToPhonemes_.find(word); exact != caseSensitiveWordToPhonemes_.end())
    return exact->second;
  const auto key = normalizeKey(word);
  if (key.empty()) return std::nullopt;
  if (const auto keyed = caseSensitiveWordToPhonemes_.find(key); keyed != caseSensitiveWordToPhonemes_.end())
    return keyed->second;
  if (const auto lower = wordToPhonemes_.find(key); lower != wordToPhonemes_.end()) return lower->second;
  return std::nullopt;
}

// All or nothing: one character without an entry abandons the whole spelling, so no partial
// reading gets out. Characters are looked up as written, so "USB" needs entries for "U", "S" and
// "B", and their names come out separated by spaces.
std::optional<std::string> StyleTTS2Phonemizer::spellAsLetterNames(const std::string& word) const {
  std::string spelled;
  const auto characters = platform::unicode::graphemeClusters(word);
  if (characters.empty()) return std::nullopt;
  for (const auto& character : characters) {
    const auto entry = caseSensitiveWordToPhonemes_.find(character);
    if (entry == caseSensitiveWordToPhonemes_.end() || entry->second.empty()) return std::nullopt;
    if (!spelled.empty()) spelled += ' ';
    spelled += expandShorthand(joined(entry->second));
  }
  return spelled;
}

std::string StyleTTS2Phonemizer::phonemize(std::string_view text) const {
  const auto trimmed = platform::unicode::trimWhitespace(text);
  if (trimmed.empty()) return "";
  // Canonically equivalent spellings must find the same lexicon entries.
  const auto normalized =
      EnglishTextNormalizer::normalizeForFrontend(platform::unicode::normalizeNfc(trimmed));
  const auto words = splitWords(normalized);
  const auto& punctuation = punctuationSymbols();
  const auto& overrides = EnglishInitialisms::letterNameOverrides();

  std::vector<std::string> output;
  int hits = 0;
  int fallbacks = 0;
  bool resolved = false;
  for (const auto& word : words) {
    if (word.empty()) continue;
    const auto characters = platform::unicode::graphemeClusters(word);
    // Punctuation counts as resolved, so a text of punctuation alone returns normally instead of
    // throwing. A hyphen is not in the list and goes on to the lookups.
    if (std::all_of(characters.begin(), characters.end(), [&](const std::string& c) {
          return std::find(punctuation.begin(), punctuation.end(), c) != punctuation.end();
        })) {
      output.push_back(word);
      resolved = true;
      continue;
    }
    // This must precede the lexicon, whose own entry for the word would otherwise win. When a
    // letter is missing, the word carries on down the chain.
    if (overrides.contains(word)) {
      if (const auto spelled = spellAsLetterNames(word)) {
        output.push_back(*spelled);
        ++hits;
        resolved = true;
        continue;
      }
      logger_.notice(
          "Letter-name override '" + word +
          "' unspellable (missing per-letter lexicon entries); falling back to the bundled pronunciation");
    }
    // An entry with an empty token list is treated as a miss, so the later sources still get a
    // chance.
    if (const auto tokens = lookupLexicon(word); tokens && !tokens->empty()) {
      output.push_back(expandShorthand(joined(*tokens)));
      ++hits;
      resolved = true;
      continue;
    }
    // Reached only by words the lexicon lacks, so an initialism with its own entry keeps that
    // pronunciation.
    if (EnglishInitialisms::isCandidate(word)) {
      if (const auto spelled = spellAsLetterNames(word)) {
        output.push_back(*spelled);
        ++hits;
        resolved = true;
        continue;
      }
    }
    std::optional<std::vector<std::string>> predicted;
    try {
      // Without a function set, the prediction stays empty and the word takes the same path as one
      // the model cannot answer.
      if (graphemeToPhoneme_) predicted = graphemeToPhoneme_(word);
    } catch (const std::exception& error) {
      logger_.warning("G2P failed for '" + word + "': " + error.what() + "; passing graphemes");
      // The letters go out, but resolved is left alone, so a text in which every word ends here
      // still throws below.
      output.push_back(word);
      continue;
    }
    if (!predicted || predicted->empty()) {
      logger_.notice("G2P returned nil for '" + word + "'; passing graphemes");
      output.push_back(word);
      continue;
    }
    output.push_back(expandShorthand(joined(*predicted)));
    ++fallbacks;
    resolved = true;
  }
  // Punctuation and words passed as letters are in the total but in neither count, so the two need
  // not add up to it.
  if (!wordToPhonemes_.empty())
    logger_.debug("Phonemized " + std::to_string(words.size()) + " tokens — lexicon hits: " +
                  std::to_string(hits) + ", G2P fallback: " + std::to_string(fallbacks));
  // A single resolved word is enough to avoid the exception. The message quotes at most 40
  // characters of the original input, before normalization.
  if (!resolved)
    throw StyleTTS2Error::phonemizationFailed("no words resolved by lexicon or G2P (input='" +
                                              prefix(text, 40) + "')");
  std::string result;
  for (const auto& part : output) {
    if (!result.empty()) result += ' ';
    result += part;
  }
  return result;
}

}  // namespace rivulet
