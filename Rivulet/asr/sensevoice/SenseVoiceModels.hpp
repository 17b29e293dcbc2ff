// The SenseVoice model set: preprocessor (waveform to features) and CTC encoder, with the
// id-to-piece vocabulary; where it lives, how it is downloaded, checked and loaded. An
// immutable value; the models' predictions are thread-safe, so a set may be shared.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct SenseVoiceModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  Vocabulary vocabulary;

  // The package's models folder; nothing is created.
  static std::filesystem::path modelsRootDirectory();
  // modelsRootDirectory()/sensevoice-small.
  static std::filesystem::path modelFolder();
  // The preprocessor, the precision's encoder, vocab.json.
  static ModelNameSet requiredFiles(SenseVoiceEncoderPrecision precision);
  // True when none of the required files is missing or incomplete in `folder`.
  static bool modelsExist(const std::filesystem::path& folder, SenseVoiceEncoderPrecision precision);

  // Makes modelFolder() from the publisher's checkpoint (CheckpointInstaller; every
  // precision at once), or brings the repository (the precision as variant) there when the
  // hub has no checkpoint, and returns it; without `force` nothing is fetched when the set is
  // complete, with it the folder is deleted first. Hub and conversion errors pass through.
  static std::filesystem::path download(SenseVoiceEncoderPrecision precision, bool force,
                                        const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {});
  // Converts the publisher's checkpoint unless the set is there, downloads what is still
  // missing and loads, with one purge-and-retry round after a failed load.
  static SenseVoiceModels downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                          const ProgressHandler& progressHandler = {},
                                          std::stop_token stop = {});
  // Loads the set from `folder`. Throws ASRError(processingFailed) for a missing model
  // ("SenseVoice model not found: <name>") or a bad vocab.json, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the ones
  // its stage is given; model errors pass through.
  static SenseVoiceModels load(const std::filesystem::path& folder, SenseVoiceEncoderPrecision precision);
};

}  // namespace rivulet
