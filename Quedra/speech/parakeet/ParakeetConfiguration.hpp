// The one Parakeet model the application offers and how it runs it: version 3 with the
// int8 encoder, stored in the speech package's models folder
// "$XDG_DATA_HOME/Rivulet/Models/parakeet-tdt-0.6b-v3". Constants only.
#pragma once

#include "Rivulet/asr/parakeet/AsrModels.hpp"

namespace quedra {

struct ParakeetConfiguration {
  static constexpr const char* kModelID = "parakeet-tdt-0.6b-v3";
  static constexpr rivulet::AsrModelVersion kVersion = rivulet::AsrModelVersion::v3;
  static constexpr rivulet::ParakeetEncoderPrecision kPrecision = rivulet::ParakeetEncoderPrecision::int8;
  // Shorter recordings are not worth transcribing.
  static constexpr double kMinimumRecordingDuration = 0.3;
};

}  // namespace quedra
