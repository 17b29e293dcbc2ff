// The offline diarizer's four models (segmentation, filter bank, speaker embedding, PLDA
// projection) and the PLDA psi vector, with the time it took to obtain them. `load` takes
// them from the diarizer repository's "offline" set through the model hub, downloading what
// the store lacks; the filter bank always runs on the CPU. A value holding shared models;
// copies share them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct OfflineDiarizerModels {
  std::shared_ptr<platform::Model> segmentationModel;  // "Segmentation.mlmodelc"
  std::shared_ptr<platform::Model> fbankModel;         // "FBank.mlmodelc"
  std::shared_ptr<platform::Model> embeddingModel;     // "Embedding.mlmodelc"
  std::shared_ptr<platform::Model> pldaRhoModel;       // "PldaRho.mlmodelc"
  std::vector<double> pldaPsi;                         // from "plda-parameters.json"
  double compilationDuration = 0;                      // seconds

  // The package's model store root ($XDG_DATA_HOME/Rivulet/Models).
  static std::filesystem::path defaultModelsDirectory();

  // Through the hub into `root` (the default store root when none is given), with the
  // configuration's compute units (all when none). Throws the hub's errors (CancellationError
  // once stopped), OfflineDiarizationError(modelNotLoaded) naming the first model missing from a
  // hub result, and the errors of loadPLDAPsi.
  static OfflineDiarizerModels load(
      const std::optional<std::filesystem::path>& root = std::nullopt,
      const std::optional<platform::ModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // psi from the first "plda-parameters.json" of: the root, "speaker-diarization/",
  // "speaker-diarization-coreml/", "speaker-diarization-offline/". It is tensors.psi.data_base64,
  // little-endian float32 values (trailing bytes ignored). Throws
  // OfflineDiarizationError(processingFailed) when no file exists, the path or Base64 does
  // not decode, or fewer than 4 bytes decode; file and JSON errors pass unchanged.
  static std::vector<double> loadPLDAPsi(const std::filesystem::path& root);
};

}  // namespace rivulet
