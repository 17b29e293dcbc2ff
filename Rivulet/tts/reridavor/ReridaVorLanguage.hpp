// The ten ReridaVOR language packs: their stored names, their folder in the model
// repository and the layer count of their language model. Plain values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet {

enum class ReridaVorLanguage {
  english,
  french24L,
  german,
  german24L,
  italian,
  italian24L,
  portuguese,
  portuguese24L,
  spanish,
  spanish24L,
};

namespace ReridaVorLanguages {

inline constexpr std::array<ReridaVorLanguage, 10> allCases = {
    ReridaVorLanguage::english,    ReridaVorLanguage::french24L,     ReridaVorLanguage::german,
    ReridaVorLanguage::german24L,  ReridaVorLanguage::italian,       ReridaVorLanguage::italian24L,
    ReridaVorLanguage::portuguese, ReridaVorLanguage::portuguese24L, ReridaVorLanguage::spanish,
    ReridaVorLanguage::spanish24L,
};

// "english", "french_24l", ...
std::string_view rawValue(ReridaVorLanguage language);
// Exact, case-sensitive match of a raw value; nullopt otherwise.
std::optional<ReridaVorLanguage> fromRawValue(std::string_view text);
// "v2.1/" + the raw value.
std::string repoSubdirectory(ReridaVorLanguage language);
// 24 for the "_24l" packs, 6 for the others.
int transformerLayers(ReridaVorLanguage language);

}  // namespace ReridaVorLanguages

}  // namespace rivulet
