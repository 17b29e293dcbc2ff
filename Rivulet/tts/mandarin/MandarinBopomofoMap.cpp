/*
 * Spells a pinyin syllable as one symbol for the initial, one for the final, an optional "ㄦ" and a
 * tone digit. The encoder first replaces the y and w spellings, then splits off the initial, and
 * then turns pinyin's shortened finals into the full forms the final table uses as keys. Each step
 * reads the form the one before it left, so their order matters. The symbol tables are also open
 * to callers, who can check ready-made phoneme text against them.
 */
#include "Rivulet/tts/mandarin/MandarinBopomofoMap.hpp"

#include <array>

namespace rivulet::MandarinBopomofoMap {

namespace {

// Two-letter initials first, so that "zh" is not read as "z".
constexpr std::array<std::string_view, 21> initials = {"zh", "ch", "sh", "b", "p", "m", "f",
                                                       "d",  "t",  "n",  "l", "g", "k", "h",
                                                       "j",  "q",  "x",  "r", "z", "c", "s"};

// Whole syllables spelled with y or w, rewritten to their finals.
const std::map<std::string, std::string, std::less<>>& wholeSyllables() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"yi", "i"},      {"ya", "ia"},     {"ye", "ie"},    {"yao", "iao"},   {"you", "iou"}, {"yan", "ian"},
      {"yin", "in"},    {"yang", "iang"}, {"ying", "ing"}, {"yong", "iong"}, {"wu", "u"},    {"wa", "ua"},
      {"wo", "uo"},     {"wai", "uai"},   {"wei", "uei"},  {"wan", "uan"},   {"wen", "uen"}, {"wang", "uang"},
      {"weng", "ueng"}, {"yu", "v"},      {"yue", "ve"},   {"yuan", "van"},  {"yun", "vn"}};
  return table;
}

// A text shorter than the prefix compares unequal, because substr stops at the end of the text.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The keys have to cover the `initials` list above: encode gives up on an initial that has no
// symbol here.
const std::map<std::string, std::string, std::less<>>& initialMap() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"b", "ㄅ"},  {"p", "ㄆ"},  {"m", "ㄇ"},  {"f", "ㄈ"}, {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"},
      {"l", "ㄌ"},  {"g", "ㄍ"},  {"k", "ㄎ"},  {"h", "ㄏ"}, {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
      {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"}};
  return table;
}

// Each final maps to exactly one character, an ordinary Chinese one where no single bopomofo
// letter is used. "v" stands for ü, and "ii" and "iii" are the keys encode makes for the "i" after
// z, c, s and after zh, ch, sh, r.
const std::map<std::string, std::string, std::less<>>& finalMap() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"a", "ㄚ"},   {"o", "ㄛ"},    {"e", "ㄜ"},   {"ie", "ㄝ"},   {"ai", "ㄞ"},   {"ei", "ㄟ"},
      {"ao", "ㄠ"},  {"ou", "ㄡ"},   {"an", "ㄢ"},  {"en", "ㄣ"},   {"ang", "ㄤ"},  {"eng", "ㄥ"},
      {"er", "ㄦ"},  {"i", "ㄧ"},    {"u", "ㄨ"},   {"v", "ㄩ"},    {"ii", "ㄭ"},   {"iii", "十"},
      {"ve", "月"},  {"ia", "压"},   {"ian", "言"}, {"iang", "阳"}, {"iao", "要"},  {"in", "阴"},
      {"ing", "应"}, {"iong", "用"}, {"iou", "又"}, {"ong", "中"},  {"ua", "穵"},   {"uai", "外"},
      {"uan", "万"}, {"uang", "王"}, {"uei", "为"}, {"uen", "文"},  {"ueng", "瓮"}, {"uo", "我"},
      {"van", "元"}, {"vn", "云"}};
  return table;
}

const std::set<std::string, std::less<>>& allowedPunctuation() {
  static const std::set<std::string, std::less<>> set = {
      ";", ":", ",", ".", "!", "?", "/", "\u2014", "\u2026", "\"", "(", ")", "\u201C", "\u201D", " "};
  return set;
}

std::optional<std::string> encode(std::string_view syllableText, int tone, bool erhua) {
  if (syllableText.empty()) return std::nullopt;
  std::string syllable(syllableText);
  // The replacements begin with i, u or v, which no initial does, so they pass the split below
  // untouched: "yuan" becomes "van" with no initial. A y or w spelling outside the table finds
  // neither initial nor final and has no encoding.
  if (const auto whole = wholeSyllables().find(syllable); whole != wholeSyllables().end())
    syllable = whole->second;

  std::string initial;
  std::string final = syllable;
  // If nothing matches, as in "an" or "er", the initial stays empty and the whole syllable is the
  // final.
  for (std::string_view candidate : initials)
    if (startsWith(syllable, candidate)) {
      initial = candidate;
      final = syllable.substr(candidate.size());
      break;
    }
  // The same letter "i" has other sounds after these initials: "zhi" with tone 1 becomes "ㄓ十1",
  // while "ji" keeps the plain "i".
  if (final == "i") {
    if (initial == "z" || initial == "c" || initial == "s") final = "ii";
    if (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r") final = "iii";
  }
  // After j, q and x a written "u" is ü. This has to precede the "un" rule: "jun" becomes "vn"
  // here, but expanded to "uen" first it would end as "ven", which has no symbol.
  if ((initial == "j" || initial == "q" || initial == "x") && startsWith(final, "u"))
    final = "v" + final.substr(1);

  std::string out;
  // Shortened finals are expanded only behind an initial, as in "dui" to "uei" and "liu" to "iou".
  // Standing alone, "ui" has no encoding.
  if (!initial.empty()) {
    if (final == "ui") final = "uei";
    if (final == "un") final = "uen";
    if (final == "iu") final = "iou";
    const auto symbol = initialMap().find(initial);
    if (symbol == initialMap().end()) return std::nullopt;
    out += symbol->second;
  }
  // A bare initial such as "n" has no final left and is encoded by its first symbol alone.
  if (!final.empty()) {
    const auto symbol = finalMap().find(final);
    if (symbol == finalMap().end()) return std::nullopt;
    out += symbol->second;
  }
  if (erhua) out += "ㄦ";
  // A tone outside 1 to 5 leaves the digit out; the syllable is still encoded.
  if (tone >= 1 && tone <= 5) out += static_cast<char>('0' + tone);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace rivulet::MandarinBopomofoMap
