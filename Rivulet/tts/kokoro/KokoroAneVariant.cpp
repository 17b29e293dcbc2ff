/*
 * Ties the model-set variants to their names, repositories, default voices and voice-folder rule,
 * with a switch for each mapping except the folder rule.
 */
#include "Rivulet/tts/kokoro/KokoroAneVariant.hpp"

#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"

namespace rivulet::KokoroAneVariants {

std::string_view rawValue(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::english:
      return "english";
    case KokoroAneVariant::mandarin:
      return "mandarin";
    case KokoroAneVariant::japanese:
      return "japanese";
  }
  // Reached only by a value outside the three enumerators, such as a cast integer; it is treated
  // as English, as in the other switches here.
  return "english";
}

std::optional<KokoroAneVariant> fromRawValue(std::string_view text) {
  // Searching through rawValue keeps the spellings in one place, but a variant left out of
  // allCases could not be found by its name.
  for (KokoroAneVariant variant : allCases)
    if (rawValue(variant) == text) return variant;
  return std::nullopt;
}

Repo repo(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::english:
      return Repo::kokoroAne;
    case KokoroAneVariant::mandarin:
      return Repo::kokoroAneZh;
    case KokoroAneVariant::japanese:
      return Repo::kokoroAneJa;
  }
  return Repo::kokoroAne;
}

std::string_view defaultVoice(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::english:
      return KokoroAneConstants::defaultVoice;
    case KokoroAneVariant::mandarin:
      return KokoroAneConstants::defaultVoiceMandarin;
    case KokoroAneVariant::japanese:
      return KokoroAneConstants::defaultVoiceJapanese;
  }
  return KokoroAneConstants::defaultVoice;
}

bool useVoicesSubdir(KokoroAneVariant variant) { return variant != KokoroAneVariant::english; }

}  // namespace rivulet::KokoroAneVariants
