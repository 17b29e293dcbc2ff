/*
 * Offers a single audio array as a model's named input: the name list and the exact,
 * case-sensitive lookup must agree on "audio".
 */
#include "Susurra/decoding/MelSpectrogramInput.hpp"

namespace susurra {

MelSpectrogramInput::MelSpectrogramInput(platform::MultiArray audioValue) : audio(std::move(audioValue)) {}

std::set<std::string> MelSpectrogramInput::featureNames() const { return {"audio"}; }

std::optional<platform::MultiArray> MelSpectrogramInput::featureValue(const std::string& name) const {
  if (name == "audio") return audio;
  return std::nullopt;
}

}  // namespace susurra
