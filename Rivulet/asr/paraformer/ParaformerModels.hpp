// The Paraformer model set: preprocessor (waveform to features), encoder, CIF-weight
// predictor and decoder, with the id-to-piece vocabulary; where it lives, how it is
// downloaded, checked and loaded. An immutable value; the models' predictions are
// thread-safe, so a set may be shared.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct ParaformerModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  std::shared_ptr<platform::Model> cifAlphas;
  std::shared_ptr<platform::Model> decoder;
  Vocabulary vocabulary;

  // The package's models folder; nothing is created.
  static std::filesystem::path modelsRootDirectory();
  // modelsRootDirectory()/paraformer-large-zh.
  static std::filesystem::path modelFolder();
  // The preprocessor, the precision's encoder and decoder, the CIF predictor, vocab.json.
  static ModelNameSet requiredFiles(ParaformerPrecision precision);
  // True when none of the required files is missing or incomplete in `folder`.
  static bool modelsExist(const std::filesystem::path& folder, ParaformerPrecision precision);

  // Makes modelFolder() from the publisher's checkpoint (CheckpointInstaller), or brings the
  // repository there when the hub has no checkpoint, and returns it; without `force` nothing
  // is fetched when the set is complete, with it the folder is deleted first. Hub and
  // conversion errors pass through.
  static std::filesystem::path download(ParaformerPrecision precision, bool force,
                                        const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {});
  // Converts the publisher's checkpoint unless the set is there, downloads what is still
  // missing and loads, with one purge-and-retry round after a failed load
  // (ModelHub::loadWithRecovery).
  static ParaformerModels downloadAndLoad(ParaformerPrecision precision,
                                          const ProgressHandler& progressHandler = {},
                                          std::stop_token stop = {});
  // Loads the set from `folder`. Throws ASRError(processingFailed) for a missing model
  // ("Paraformer model not found: <name>") or a bad vocab.json, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the ones
  // its stage is given; model errors pass through.
  static ParaformerModels load(const std::filesystem::path& folder, ParaformerPrecision precision);
};

}  // namespace rivulet
