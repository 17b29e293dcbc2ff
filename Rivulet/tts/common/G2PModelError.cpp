/*
 * Words the failures of a grapheme-to-phoneme model that cannot load, predict or find its files.
 * Named factories pair an error kind with its text through the private constructor, so code can
 * branch on the kind while users read the message. The two texts about absent files share one
 * helper for the origin, which keeps them naming the same repository.
 */
#include "Rivulet/tts/common/G2PModelError.hpp"

#include "Rivulet/models/Repo.hpp"

namespace rivulet {
namespace {

// Where the model's files come from, for a user who has to place them by hand.
std::string origin() {
  return "the model hub's " + Repo(Repo::kokoro).remotePath() + " (its g2p-only files)";
}

}  // namespace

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

G2PModelError G2PModelError::fileMissing(const std::filesystem::path& file) {
  return G2PModelError(Kind::fileMissing, "G2P file " + file.filename().string() + " is missing from " +
                                              file.parent_path().string() + ": it comes from " + origin() +
                                              ", which the engines' initialize() fetches");
}

// Returns plain text, not an error, which leaves the choice of error type to the caller. Names a
// and b give "G2P files a, b are missing from"; a single name gives "G2P file a is missing from".
std::string g2pFilesUnavailable(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                const std::string& cause) {
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : ", ") + name;
  const bool one = names.size() == 1;
  return std::string(one ? "G2P file " : "G2P files ") + listed +
         (one ? " is missing from " : " are missing from ") + folder.string() +
         " and could not be fetched from " + origin() + ": " + cause;
}

}  // namespace rivulet
