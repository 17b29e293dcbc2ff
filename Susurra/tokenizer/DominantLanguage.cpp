/*
 * Decides a text's language by majority: each letter counts for its Unicode script, and the script
 * with the highest count is mapped to a language code. Kana and Han are settled in
 * dominantLanguageCode, since Han letters occur in both Chinese and Japanese; other scripts go
 * through languageOfScript, which gives nothing for those it does not list. The counts live in a
 * local map, so calls share no state.
 */
#include "Susurra/tokenizer/DominantLanguage.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <map>

#include "platform/core/Unicode.hpp"

namespace susurra {

namespace {

// The language a script identifies on its own; Han and kana are weighed together below.
std::optional<std::string> languageOfScript(UScriptCode script) {
  switch (script) {
    case USCRIPT_THAI:
      return "th";
    case USCRIPT_LAO:
      return "lo";
    case USCRIPT_MYANMAR:
      return "my";
    case USCRIPT_HANGUL:
      return "ko";
    case USCRIPT_GREEK:
      return "el";
    case USCRIPT_HEBREW:
      return "he";
    case USCRIPT_ARMENIAN:
      return "hy";
    case USCRIPT_GEORGIAN:
      return "ka";
    case USCRIPT_KHMER:
      return "km";
    case USCRIPT_SINHALA:
      return "si";
    case USCRIPT_TIBETAN:
      return "bo";
    case USCRIPT_GUJARATI:
      return "gu";
    case USCRIPT_GURMUKHI:
      return "pa";
    case USCRIPT_KANNADA:
      return "kn";
    case USCRIPT_MALAYALAM:
      return "ml";
    case USCRIPT_TAMIL:
      return "ta";
    case USCRIPT_TELUGU:
      return "te";
    case USCRIPT_ORIYA:
      return "or";
    case USCRIPT_ETHIOPIC:
      return "am";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> dominantLanguageCode(std::string_view text) {
  std::map<UScriptCode, int> letters;
  for (char32_t codePoint : platform::unicode::decodeUtf8(text)) {
    // Digits, spaces and punctuation have no vote, so a text made of them alone leaves the map
    // empty and yields nothing.
    if (!u_isalpha(static_cast<UChar32>(codePoint))) continue;
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(codePoint), &status);
    if (U_FAILURE(status)) continue;
    // Japanese writes its words in kana and Han together.
    if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) script = USCRIPT_KATAKANA_OR_HIRAGANA;
    ++letters[script];
  }
  if (letters.empty()) return std::nullopt;
  const int kana = letters.contains(USCRIPT_KATAKANA_OR_HIRAGANA) ? letters[USCRIPT_KATAKANA_OR_HIRAGANA] : 0;
  // One kana letter is enough to beat Han: 2 kana and 5 Han make 7 against 5, hence "ja", while 5
  // Han alone give "zh".
  if (kana > 0)
    letters[USCRIPT_KATAKANA_OR_HIRAGANA] += letters.contains(USCRIPT_HAN) ? letters[USCRIPT_HAN] : 0;
  UScriptCode dominant = USCRIPT_INVALID_CODE;
  int most = 0;
  for (const auto& [script, count] : letters) {
    // The strict comparison settles a tie for the script that comes first in the map, the one with
    // the lower UScriptCode value.
    if (count > most) {
      most = count;
      dominant = script;
    }
  }
  if (dominant == USCRIPT_KATAKANA_OR_HIRAGANA) return "ja";
  if (dominant == USCRIPT_HAN) return "zh";
  return languageOfScript(dominant);
}

}  // namespace susurra
