// The eleven Whisper model sizes, with their text forms and whether they are multilingual.
// Plain values; thread-safe.
#pragma once

#include <array>
#include <string>

namespace susurra {

enum class ModelVariant {
  tiny,
  tinyEn,
  base,
  baseEn,
  small,
  smallEn,
  medium,
  mediumEn,
  large,
  largev2,
  largev3
};

inline constexpr std::array<ModelVariant, 11> kAllModelVariants = {
    ModelVariant::tiny,  ModelVariant::tinyEn,  ModelVariant::base,   ModelVariant::baseEn,
    ModelVariant::small, ModelVariant::smallEn, ModelVariant::medium, ModelVariant::mediumEn,
    ModelVariant::large, ModelVariant::largev2, ModelVariant::largev3};

// "tiny", "tiny.en", …, "large-v3".
std::string description(ModelVariant variant);
bool isMultilingual(ModelVariant variant);

}  // namespace susurra
