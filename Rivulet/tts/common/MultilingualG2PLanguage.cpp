/*
 * Maps the nine languages to their model codes and voice prefixes through one constant table
 * indexed by the enum value. Lookups from a code or a voice scan that table in enum order and give
 * nothing when no row matches.
 */
#include "Rivulet/tts/common/MultilingualG2PLanguage.hpp"

#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

struct Row {
  std::string_view code;
  std::array<std::string_view, 2> voicePrefixes;
};

// Rows must stay in the order of the Case enum, because its value is the index: hindi is 4, and
// row 4 holds "hin". A new case needs a row at the same position.
constexpr std::array<Row, 9> kRows = {{{"eng-us", {"af", "am"}},
                                       {"eng-uk", {"bf", "bm"}},
                                       {"spa", {"ef", "em"}},
                                       {"fra", {"ff", "fm"}},
                                       {"hin", {"hf", "hm"}},
                                       {"ita", {"if", "im"}},
                                       {"jpn", {"jf", "jm"}},
                                       {"por-bz", {"pf", "pm"}},
                                       {"cmn", {"zf", "zm"}}}};

}  // namespace

std::optional<MultilingualG2PLanguage> MultilingualG2PLanguage::fromRawValue(std::string_view code) {
  for (const auto language : allCases)
    if (kRows[language].code == code) return MultilingualG2PLanguage(language);
  return std::nullopt;
}

std::optional<MultilingualG2PLanguage> MultilingualG2PLanguage::fromKokoroVoice(std::string_view voice) {
  // Splitting by grapheme cluster keeps a combining mark with its letter, so an "f" carrying an
  // accent does not match the prefix "af".
  const auto characters = platform::unicode::graphemeClusters(voice);
  if (characters.size() < 2) return std::nullopt;
  const auto firstTwo = characters[0] + characters[1];
  for (const auto language : allCases)
    for (const auto prefix : kRows[language].voicePrefixes)
      if (prefix == firstTwo) return MultilingualG2PLanguage(language);
  return std::nullopt;
}

std::string_view MultilingualG2PLanguage::charsiuCode() const { return kRows[value_].code; }

std::string MultilingualG2PLanguage::prefix() const { return "<" + std::string(charsiuCode()) + ">: "; }

}  // namespace rivulet
