#include "Rivulet/tts/common/G2PModelError.hpp"

namespace rivulet {

G2PModelError G2PModelError::vocabLoadFailed(const std::string& message) {
  return G2PModelError(Kind::vocabLoadFailed, "Failed to load G2P g2p_vocab.json: " + message);
}

G2PModelError G2PModelError::modelLoadFailed(const std::string& message) {
  return G2PModelError(Kind::modelLoadFailed, "Failed to load G2P CoreML model: " + message);
}

G2PModelError G2PModelError::encoderPredictionFailed() {
  return G2PModelError(Kind::encoderPredictionFailed, "G2P encoder prediction failed.");
}

G2PModelError G2PModelError::decoderPredictionFailed() {
  return G2PModelError(Kind::decoderPredictionFailed, "G2P decoder prediction failed.");
}

}  // namespace rivulet
