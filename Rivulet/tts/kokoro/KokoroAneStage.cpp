/*
 * Translates stages to their case names and bundle names; the way back searches allCases through
 * rawValue, so the case names are spelled in one switch only.
 */
#include "Rivulet/tts/kokoro/KokoroAneStage.hpp"

#include "Rivulet/models/ModelNamesSynthesis.hpp"

namespace rivulet::KokoroAneStages {

std::string_view rawValue(KokoroAneStage stage) {
  switch (stage) {
    case KokoroAneStage::albert:
      return "albert";
    case KokoroAneStage::postAlbert:
      return "postAlbert";
    case KokoroAneStage::alignment:
      return "alignment";
    case KokoroAneStage::prosody:
      return "prosody";
    case KokoroAneStage::noise:
      return "noise";
    case KokoroAneStage::vocoder:
      return "vocoder";
    case KokoroAneStage::tail:
      return "tail";
  }
  // Reached only by a value outside the seven enumerators. The switch has no default, which lets
  // the compiler warn when a stage is added.
  return "albert";
}

// The match is exact and case-sensitive: "postAlbert" finds its stage, while "postalbert" or an
// empty text gives nullopt.
std::optional<KokoroAneStage> fromRawValue(std::string_view text) {
  for (KokoroAneStage stage : allCases)
    if (rawValue(stage) == text) return stage;
  return std::nullopt;
}

// The order of the cases does not matter here; the chain order comes from allCases.
std::string_view bundleName(KokoroAneStage stage) {
  namespace names = ModelNames::KokoroAne;
  switch (stage) {
    case KokoroAneStage::albert:
      return names::albert;
    case KokoroAneStage::postAlbert:
      return names::postAlbert;
    case KokoroAneStage::alignment:
      return names::alignment;
    case KokoroAneStage::prosody:
      return names::prosody;
    case KokoroAneStage::noise:
      return names::noise;
    case KokoroAneStage::vocoder:
      return names::vocoder;
    case KokoroAneStage::tail:
      return names::tail;
  }
  return names::albert;
}

}  // namespace rivulet::KokoroAneStages
