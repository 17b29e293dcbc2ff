// The errors of the English grapheme-to-phoneme model, with their English messages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class G2PModelError : public rivulet::Error {
 public:
  enum class Kind {
    vocabLoadFailed,          // "Failed to load G2P g2p_vocab.json: <message>"
    modelLoadFailed,          // "Failed to load G2P CoreML model: <message>"
    encoderPredictionFailed,  // "G2P encoder prediction failed."
    decoderPredictionFailed,  // "G2P decoder prediction failed."
    fileMissing,              // a file of the model is not in its folder; names it and its origin
  };

  static G2PModelError vocabLoadFailed(const std::string& message);
  static G2PModelError modelLoadFailed(const std::string& message);
  static G2PModelError encoderPredictionFailed();
  static G2PModelError decoderPredictionFailed();
  // "G2P file <name> is missing from <folder>: it comes from the model hub's <repository>
  // (its g2p-only files), which the engines' initialize() fetches"
  static G2PModelError fileMissing(const std::filesystem::path& file);

  Kind kind() const noexcept { return kind_; }

 private:
  G2PModelError(Kind kind, const std::string& description) : rivulet::Error(description), kind_(kind) {}
  Kind kind_;
};

// What a failed fetch of the model's files leaves: "G2P file(s) <names> is (are) missing
// from <folder> and could not be fetched from the model hub's <repository> (its g2p-only
// files): <cause>".
std::string g2pFilesUnavailable(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                const std::string& cause);

}  // namespace rivulet
