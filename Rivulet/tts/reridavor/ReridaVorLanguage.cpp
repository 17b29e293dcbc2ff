#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"

namespace rivulet::ReridaVorLanguages {

std::string_view rawValue(ReridaVorLanguage language) {
  switch (language) {
    case ReridaVorLanguage::english:
      return "english";
    case ReridaVorLanguage::french24L:
      return "french_24l";
    case ReridaVorLanguage::german:
      return "german";
    case ReridaVorLanguage::german24L:
      return "german_24l";
    case ReridaVorLanguage::italian:
      return "italian";
    case ReridaVorLanguage::italian24L:
      return "italian_24l";
    case ReridaVorLanguage::portuguese:
      return "portuguese";
    case ReridaVorLanguage::portuguese24L:
      return "portuguese_24l";
    case ReridaVorLanguage::spanish:
      return "spanish";
    case ReridaVorLanguage::spanish24L:
      return "spanish_24l";
  }
  return "english";
}

std::optional<ReridaVorLanguage> fromRawValue(std::string_view text) {
  for (ReridaVorLanguage language : allCases) {
    if (rawValue(language) == text) return language;
  }
  return std::nullopt;
}

std::string repoSubdirectory(ReridaVorLanguage language) { return "v2.1/" + std::string(rawValue(language)); }

int transformerLayers(ReridaVorLanguage language) { return rawValue(language).ends_with("_24l") ? 24 : 6; }

}  // namespace rivulet::ReridaVorLanguages
