// Makes a ReridaVOR language pack, its voices and the Mimi encoders present in the
// synthesis cache ("<root>/Models/pocket-tts", mirroring the repository), fetching from
// the model hub what is missing. A pack counts as present only when complete: every
// required compiled model with its model.pt and model.json and no partial file, and the
// constants the loader needs. A voice file that does not parse is fetched again once. A
// cached pack gets the files published after it was fetched: the BOS-before-voice row
// and, for 24-layer languages, the speaker projection and the shared encoder's
// reprojection; a backfilled file of the wrong size is fetched again, and a failed fetch
// leaves the disk as it was.
// Stateless apart from its cache root; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPackSource.hpp"

namespace rivulet {

class ReridaVorResourceDownloader : public ReridaVorPackSource {
 public:
  // Throws ReridaVORError::downloadFailed when the hub cannot deliver a complete pack, the
  // hub's cancellation when stopped.
  std::filesystem::path ensureModels(ReridaVorLanguage language,
                                     const std::optional<std::filesystem::path>& directory,
                                     ReridaVorPrecision precision,
                                     ReridaVorModelPlacement placement) override;
  // Throws ReridaVorConstantsLoader::LoadError for a name that cleans to nothing or a voice
  // still malformed after fetching it again, downloadFailed when the hub has no such voice.
  ReridaVorVoiceData ensureVoice(const std::string& name, ReridaVorLanguage language,
                                 const std::filesystem::path& languageRoot) override;
  // Nullopt when the pack has no encoder of its own or it cannot be fetched.
  std::optional<std::filesystem::path> ensurePackMimiEncoder(
      ReridaVorLanguage language, const std::optional<std::filesystem::path>& directory) override;
  // Throws downloadFailed.
  std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory) override;

  void setProgressHandler(ProgressHandler handler) { progressHandler_ = std::move(handler); }

  // "Models/pocket-tts" under `directory`, else under the synthesis cache root.
  static std::filesystem::path repositoryFolder(const std::optional<std::filesystem::path>& directory);
  // Whether a pack download leaves out the repository file `path`.
  static bool shouldSkipAsset(const std::string& path, const std::set<std::string>& required);
  // Whether `name` (a compiled model folder or a file) is complete in `folder`.
  static bool isComplete(const std::filesystem::path& folder, const std::string& name);

  // "constants_bin/bos_before_voice.bin" of the pack unless present at its size. Throws
  // the hub's errors, ReridaVORError::corruptedModel for a file of the wrong size.
  static void ensureBosBeforeVoice(ReridaVorLanguage language, const std::filesystem::path& languageRoot);
  // "constants_bin/speaker_proj_weight.bin"; a failure is only logged.
  static void ensureSpeakerProjWeight(ReridaVorLanguage language,
                                      const std::filesystem::path& languageRoot) noexcept;
  // "encoder_recover_pinv.bin" at the repository folder's root; throws as above.
  static void ensureEncoderRecoverPinv(const std::filesystem::path& repoDir);
  // The same, with a failure only logged.
  static void tryEnsureEncoderRecoverPinv(const std::filesystem::path& repoDir) noexcept;

 private:
  ProgressHandler progressHandler_;
};

}  // namespace rivulet
