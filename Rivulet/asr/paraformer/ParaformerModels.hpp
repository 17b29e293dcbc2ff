// The Paraformer model set: preprocessor (waveform to features), encoder, CIF-weight
// predictor and decoder, with the id-to-piece vocabulary; where it lives, how it is
// downloaded, checked and loaded. An immutable value; the models' predictions are
// thread-safe, so a set may be shared.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/asr/PrecisionFamilyModels.hpp"
#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// modelFolder() is modelsRootDirectory()/paraformer-large-zh; the repository has one set of
// files, so the precision only names which of them are required.
struct ParaformerModels : PrecisionFamilyModels<ParaformerModels, ParaformerPrecision> {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  std::shared_ptr<platform::Model> cifAlphas;
  std::shared_ptr<platform::Model> decoder;
  Vocabulary vocabulary;

  // The preprocessor, the precision's encoder and decoder, the CIF predictor, vocab.json.
  static ModelNameSet requiredFiles(ParaformerPrecision precision);
  // Loads the set from `folder`. Throws ASRError(processingFailed) for a missing model
  // ("Paraformer model not found: <name>") or a bad vocab.json, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the ones
  // its stage is given; model errors pass through.
  static ParaformerModels load(const std::filesystem::path& folder, ParaformerPrecision precision);

 private:
  friend struct PrecisionFamilyModels<ParaformerModels, ParaformerPrecision>;
  static constexpr Repo kRepo = Repo::paraformerLargeZh;
  static FamilyModelFolder familyFolder(ParaformerPrecision precision);
  static const AppLogger& logger();
};

}  // namespace rivulet
