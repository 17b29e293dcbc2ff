// The errors of the multilingual grapheme-to-phoneme model, with their English messages.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class MultilingualG2PError : public rivulet::Error {
 public:
  enum class Kind {
    modelLoadFailed,          // "Failed to load multilingual G2P CoreML model: <message>"
    encoderPredictionFailed,  // "Multilingual G2P encoder prediction failed."
    decoderPredictionFailed,  // "Multilingual G2P decoder prediction failed."
  };

  static MultilingualG2PError modelLoadFailed(const std::string& message) {
    return {Kind::modelLoadFailed, "Failed to load multilingual G2P CoreML model: " + message};
  }
  static MultilingualG2PError encoderPredictionFailed() {
    return {Kind::encoderPredictionFailed, "Multilingual G2P encoder prediction failed."};
  }
  static MultilingualG2PError decoderPredictionFailed() {
    return {Kind::decoderPredictionFailed, "Multilingual G2P decoder prediction failed."};
  }

  Kind kind() const noexcept { return kind_; }

 private:
  MultilingualG2PError(Kind kind, const std::string& description)
      : rivulet::Error(description), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
