// The errors of the English grapheme-to-phoneme model, with their English messages.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class G2PModelError : public rivulet::Error {
 public:
  enum class Kind {
    vocabLoadFailed,          // "Failed to load G2P g2p_vocab.json: <message>"
    modelLoadFailed,          // "Failed to load G2P CoreML model: <message>"
    encoderPredictionFailed,  // "G2P encoder prediction failed."
    decoderPredictionFailed,  // "G2P decoder prediction failed."
  };

  static G2PModelError vocabLoadFailed(const std::string& message);
  static G2PModelError modelLoadFailed(const std::string& message);
  static G2PModelError encoderPredictionFailed();
  static G2PModelError decoderPredictionFailed();

  Kind kind() const noexcept { return kind_; }

 private:
  G2PModelError(Kind kind, const std::string& description) : rivulet::Error(description), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
