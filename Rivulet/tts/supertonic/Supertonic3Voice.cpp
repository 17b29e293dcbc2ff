/*
 * Converts the stock voices to and from their names, with the style file's path derived from the
 * same name.
 */
#include "Rivulet/tts/supertonic/Supertonic3Voice.hpp"

#include <cctype>

namespace rivulet {

std::string_view rawValue(Supertonic3Voice voice) {
  static constexpr std::array<std::string_view, 10> kNames = {"F1", "F2", "F3", "F4", "F5",
                                                              "M1", "M2", "M3", "M4", "M5"};
  // The enumerator's value is the index, so kNames must keep the enum's order: m1 is 5 and gives
  // "M1".
  return kNames[static_cast<std::size_t>(voice)];
}

std::optional<Supertonic3Voice> supertonic3Voice(std::string_view raw) {
  for (Supertonic3Voice voice : allSupertonic3Voices)
    if (rawValue(voice) == raw) return voice;
  return std::nullopt;
}

std::optional<Supertonic3Voice> supertonic3VoiceNamed(std::string_view name) {
  std::string upper(name);
  // The unsigned char cast matters: std::toupper is undefined for negative values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return supertonic3Voice(upper);
}

std::string fileName(Supertonic3Voice voice) {
  return "voice_styles/" + std::string(rawValue(voice)) + ".json";
}

}  // namespace rivulet
