/*
 * Supplies the package's fixed tables and texts from function-local statics that are built on
 * first call. C++ runs such an initialiser once even when several threads arrive together, and the
 * tables do not depend on the start-up order of other source files. Two results are derived rather
 * than written out: the code set comes from the language table, and the known models come from the
 * fallback device table, so an edit to either source carries over.
 */
#include "Susurra/models/Constants.hpp"

#include "Susurra/models/ModelSupport.hpp"

namespace susurra {
const std::string& Constants::specialTokenCharacters() {
  // These characters frame Whisper's special tokens, such as the one for a language.
  static const std::string characters = "<|>";
  return characters;
}
const std::vector<std::pair<std::string, std::string>>& Constants::languages() {
  // The 100 primary names come before the 12 aliases, which repeat codes already used. The code my
  // belongs first to myanmar and later to burmese, so a search by code meets the primary name
  // first as long as new aliases go at the end. Names are lower case and may hold a space, as in
  // haitian creole. The code jw for javanese is the one Whisper uses, where ISO 639-1 has jv.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"english", "en"},        {"chinese", "zh"},     {"german", "de"},        {"spanish", "es"},
      {"russian", "ru"},        {"korean", "ko"},      {"french", "fr"},        {"japanese", "ja"},
      {"portuguese", "pt"},     {"turkish", "tr"},     {"polish", "pl"},        {"catalan", "ca"},
      {"dutch", "nl"},          {"arabic", "ar"},      {"swedish", "sv"},       {"italian", "it"},
      {"indonesian", "id"},     {"hindi", "hi"},       {"finnish", "fi"},       {"vietnamese", "vi"},
      {"hebrew", "he"},         {"ukrainian", "uk"},   {"greek", "el"},         {"malay", "ms"},
      {"czech", "cs"},          {"romanian", "ro"},    {"danish", "da"},        {"hungarian", "hu"},
      {"tamil", "ta"},          {"norwegian", "no"},   {"thai", "th"},          {"urdu", "ur"},
      {"croatian", "hr"},       {"bulgarian", "bg"},   {"lithuanian", "lt"},    {"latin", "la"},
      {"maori", "mi"},          {"malayalam", "ml"},   {"welsh", "cy"},         {"slovak", "sk"},
      {"telugu", "te"},         {"persian", "fa"},     {"latvian", "lv"},       {"bengali", "bn"},
      {"serbian", "sr"},        {"azerbaijani", "az"}, {"slovenian", "sl"},     {"kannada", "kn"},
      {"estonian", "et"},       {"macedonian", "mk"},  {"breton", "br"},        {"basque", "eu"},
      {"icelandic", "is"},      {"armenian", "hy"},    {"nepali", "ne"},        {"mongolian", "mn"},
      {"bosnian", "bs"},        {"kazakh", "kk"},      {"albanian", "sq"},      {"swahili", "sw"},
      {"galician", "gl"},       {"marathi", "mr"},     {"punjabi", "pa"},       {"sinhala", "si"},
      {"khmer", "km"},          {"shona", "sn"},       {"yoruba", "yo"},        {"somali", "so"},
      {"afrikaans", "af"},      {"occitan", "oc"},     {"georgian", "ka"},      {"belarusian", "be"},
      {"tajik", "tg"},          {"sindhi", "sd"},      {"gujarati", "gu"},      {"amharic", "am"},
      {"yiddish", "yi"},        {"lao", "lo"},         {"uzbek", "uz"},         {"faroese", "fo"},
      {"haitian creole", "ht"}, {"pashto", "ps"},      {"turkmen", "tk"},       {"nynorsk", "nn"},
      {"maltese", "mt"},        {"sanskrit", "sa"},    {"luxembourgish", "lb"}, {"myanmar", "my"},
      {"tibetan", "bo"},        {"tagalog", "tl"},     {"malagasy", "mg"},      {"assamese", "as"},
      {"tatar", "tt"},          {"hawaiian", "haw"},   {"lingala", "ln"},       {"hausa", "ha"},
      {"bashkir", "ba"},        {"javanese", "jw"},    {"sundanese", "su"},     {"cantonese", "yue"},
      {"burmese", "my"},        {"valencian", "ca"},   {"flemish", "nl"},       {"haitian", "ht"},
      {"letzeburgesch", "lb"},  {"pushto", "ps"},      {"panjabi", "pa"},       {"moldavian", "ro"},
      {"moldovan", "ro"},       {"sinhalese", "si"},   {"castilian", "es"},     {"mandarin", "zh"},
  };
  return table;
}
const std::set<std::string>& Constants::languageCodes() {
  // The 112 rows shrink to 100 entries because a set ignores repeats: es from castilian is already
  // there from spanish. Iteration follows the sorted order of the codes, not the table order.
  static const std::set<std::string> codes = [] {
    std::set<std::string> all;
    for (const auto& entry : languages()) all.insert(entry.second);
    return all;
  }();
  return codes;
}

// Scans the names for an exact, case-sensitive match. The name castilian gives es, while Spanish
// with a capital and the bare code es both give no result, so names must arrive in lower case and
// codes are to be tested against languageCodes.
std::optional<std::string> Constants::languageCode(const std::string& name) {
  for (const auto& [languageName, code] : languages()) {
    if (languageName == name) return code;
  }
  return std::nullopt;
}

// Marks that belong to the word after them, such as an opening bracket; Whisper's word timing
// joins these to the following word.
const std::string& Constants::defaultPrependPunctuations() {
  // In UTF-8 the curly quote takes three bytes and the two inverted marks two each, so these nine
  // characters fill 13 bytes. Code that walks the text has to step by character, not by byte.
  static const std::string text = "\"'“¡¿([{-";
  return text;
}

// Marks that belong to the word before them, such as a closing bracket or a full stop.
const std::string& Constants::defaultAppendPunctuations() {
  // The straight quotes are in both sets, since the same sign can open or close. Comma,
  // exclamation mark, question mark and colon appear in ASCII and in full-width form, which covers
  // Chinese and Japanese text too.
  static const std::string text = "\"'.。,，!！?？:：”)]}、";
  return text;
}

// Constants.hpp only forward-declares ModelSupportConfig, so a caller that uses the result must
// also include ModelSupport.hpp. The shared phone entry is defined before the table because two
// rows of the table take it in.
const ModelSupportConfig& Constants::fallbackModelSupportConfig() {
  // The A15 and A16 to A18 chips run the same models.
  static const ModelSupport recentPhones{
      "openai_whisper-base",
      {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base", "openai_whisper-base.en",
       "openai_whisper-small", "openai_whisper-small.en", "openai_whisper-large-v2_949MB",
       "openai_whisper-large-v2_turbo_955MB", "openai_whisper-large-v3_947MB",
       "openai_whisper-large-v3_turbo_954MB", "distil-whisper_distil-large-v3_594MB",
       "distil-whisper_distil-large-v3_turbo_600MB", "openai_whisper-large-v3-v20240930_626MB",
       "openai_whisper-large-v3-v20240930_turbo_632MB"},
      {}};
  // Each row joins a chip label, device identifiers and a model entry. The single name heading an
  // entry also appears in the list behind it; keep that so when changing either. Identifiers are a
  // bare family or a family with a number: iPad16,1 is in the A16 row and iPad16 in the M2 row,
  // whose list is longer, so matching by family alone would mix them up. Likewise iPad13,1 in the
  // A14 row is a textual prefix of iPad13,16 in the M1 row.
  static const ModelSupportConfig table(
      "susurra-coreml-fallback", "0.4",
      {
          DeviceSupport{"A12, A13, S9, S10",
                        {"iPhone11", "iPhone12", "iPad12,1", "iPad12,2", "Watch7", "Watch8"},
                        {"openai_whisper-tiny",
                         {"openai_whisper-base", "openai_whisper-base.en", "openai_whisper-tiny",
                          "openai_whisper-tiny.en"},
                         {}}},
          DeviceSupport{"A16, A17 Pro, A18",
                        {"iPhone15", "iPhone16", "iPhone17", "iPad15,7", "iPad15,8", "iPad16,1", "iPad16,2"},
                        recentPhones},
          DeviceSupport{
              "M1",
              {"MacBookPro17,1", "MacBookPro18,1", "MacBookPro18,2", "MacBookPro18,3", "MacBookPro18,4",
               "MacBookAir10,1", "Macmini9,1",     "iMac21,1",       "iMac21,2",       "Mac13",
               "iPad13,4",       "iPad13,5",       "iPad13,6",       "iPad13,7",       "iPad13,8",
               "iPad13,9",       "iPad13,10",      "iPad13,11",      "iPad13,16",      "iPad13,17"},
              {"openai_whisper-large-v3-v20240930_626MB",
               {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
                "openai_whisper-base.en", "openai_whisper-small", "openai_whisper-small.en",
                "openai_whisper-large-v2", "openai_whisper-large-v2_949MB", "openai_whisper-large-v3",
                "openai_whisper-large-v3_947MB", "distil-whisper_distil-large-v3",
                "distil-whisper_distil-large-v3_594MB", "openai_whisper-large-v3-v20240930_626MB"},
               {}}},
          DeviceSupport{"M2, M3, M4",
                        {"Mac14", "Mac15", "Mac16", "iPad14,3", "iPad14,4", "iPad14,5", "iPad14,6",
                         "iPad14,8", "iPad14,9", "iPad14,10", "iPad14,11", "iPad15", "iPad16"},
                        {"openai_whisper-large-v3-v20240930",
                         {"openai_whisper-tiny",
                          "openai_whisper-tiny.en",
                          "openai_whisper-base",
                          "openai_whisper-base.en",
                          "openai_whisper-small",
                          "openai_whisper-small.en",
                          "openai_whisper-large-v2",
                          "openai_whisper-large-v2_949MB",
                          "openai_whisper-large-v2_turbo",
                          "openai_whisper-large-v2_turbo_955MB",
                          "openai_whisper-large-v3",
                          "openai_whisper-large-v3_947MB",
                          "openai_whisper-large-v3_turbo",
                          "openai_whisper-large-v3_turbo_954MB",
                          "distil-whisper_distil-large-v3",
                          "distil-whisper_distil-large-v3_594MB",
                          "distil-whisper_distil-large-v3_turbo",
                          "distil-whisper_distil-large-v3_turbo_600MB",
                          "openai_whisper-large-v3-v20240930",
                          "openai_whisper-large-v3-v20240930_turbo",
                          "openai_whisper-large-v3-v20240930_626MB",
                          "openai_whisper-large-v3-v20240930_turbo_632MB"},
                         {}}},
          DeviceSupport{"A14",
                        {"iPhone13", "iPad13,1", "iPad13,2", "iPad13,18", "iPad13,19"},
                        {"openai_whisper-base",
                         {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
                          "openai_whisper-base.en", "openai_whisper-small", "openai_whisper-small.en"},
                         {}}},
          DeviceSupport{"A15", {"iPhone14", "iPad14,1", "iPad14,2"}, recentPhones},
      },
      false);
  return table;
}

// Draws on the built-in table alone, so it needs no download, and a new model is added by editing
// the rows above.
const std::vector<std::string>& Constants::knownModels() {
  return fallbackModelSupportConfig().knownModels();
}

}  // namespace susurra
