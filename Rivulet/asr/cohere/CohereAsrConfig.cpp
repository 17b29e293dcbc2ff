/*
 * Maps each supported language to its code, English name and token id through one table, and
 * builds the decoder prompt from that token.
 */
#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"

namespace rivulet::CohereAsrConfig {
namespace {

struct Entry {
  std::string_view code;
  std::string_view name;
  std::int32_t token;
};

// Rows are found by the numeric value of `Case`, so their order must match that enumeration; a
// misplaced row would give a language another one's code and token.
constexpr std::array<Entry, 14> kEntries{{
    {"en", "English", 62},
    {"fr", "French", 69},
    {"de", "German", 76},
    {"es", "Spanish", 169},
    {"it", "Italian", 97},
    {"pt", "Portuguese", 149},
    {"nl", "Dutch", 60},
    {"pl", "Polish", 148},
    {"el", "Greek", 77},
    {"ar", "Arabic", 28},
    {"ja", "Japanese", 98},
    {"zh", "Chinese", 50},
    {"vi", "Vietnamese", 194},
    {"ko", "Korean", 110},
}};

}  // namespace

std::optional<Language> Language::fromRawValue(std::string_view rawValue) {
  // The comparison is exact: "fr" is found, "FR" is not.
  for (const Case value : allCases)
    if (kEntries[value].code == rawValue) return Language(value);
  return std::nullopt;
}

std::string_view Language::rawValue() const { return kEntries[value_].code; }
std::string_view Language::englishName() const { return kEntries[value_].name; }
std::int32_t Language::tokenId() const { return kEntries[value_].token; }

std::array<std::int32_t, Language::promptLength> Language::promptSequence() const {
  using namespace SpecialTokens;
  const std::int32_t language = tokenId();
  // The order is part of the prompt, and the language token fills two neighbouring places: for
  // French, 69 stands at indexes 4 and 5.
  return {wordBoundary, startOfContext, startToken,  emoUndefined, language, language,
          pnc,          noitn,          notimestamp, nodiarize};
}

}  // namespace rivulet::CohereAsrConfig
