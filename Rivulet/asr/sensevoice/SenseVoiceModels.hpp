// The SenseVoice model set: preprocessor (waveform to features) and CTC encoder, with the
// id-to-piece vocabulary; where it lives, how it is downloaded, checked and loaded. An
// immutable value; the models' predictions are thread-safe, so a set may be shared.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/asr/PrecisionFamilyModels.hpp"
#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// modelFolder() is modelsRootDirectory()/sensevoice-small; the checkpoint makes every
// precision at once, and the hub's ready set is fetched with the precision as its variant.
struct SenseVoiceModels : PrecisionFamilyModels<SenseVoiceModels, SenseVoiceEncoderPrecision> {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  Vocabulary vocabulary;

  // The preprocessor, the precision's encoder, vocab.json.
  static ModelNameSet requiredFiles(SenseVoiceEncoderPrecision precision);
  // Loads the set from `folder`. Throws ASRError(processingFailed) for a missing model
  // ("SenseVoice model not found: <name>") or a bad vocab.json, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the ones
  // its stage is given; model errors pass through.
  static SenseVoiceModels load(const std::filesystem::path& folder, SenseVoiceEncoderPrecision precision);

 private:
  friend struct PrecisionFamilyModels<SenseVoiceModels, SenseVoiceEncoderPrecision>;
  static constexpr Repo kRepo = Repo::senseVoiceSmall;
  static FamilyModelFolder familyFolder(SenseVoiceEncoderPrecision precision);
  static const AppLogger& logger();
};

}  // namespace rivulet
