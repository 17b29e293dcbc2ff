// The online diarizer's two models (powerset speaker segmentation and speaker embedding) with
// the time it took to obtain them, and the ways to obtain them: from the diarizer repository
// of the model hub (downloading what the store lacks) or from two local compiled model
// folders. A value holding shared models; copies share them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct DiarizerModels {
  std::shared_ptr<platform::Model> segmentationModel;  // "pyannote_segmentation.mlmodelc"
  std::shared_ptr<platform::Model> embeddingModel;     // "wespeaker_v2.mlmodelc"
  double compilationDuration = 0;                      // seconds to obtain both

  static const ModelNameSet& requiredModelNames();

  // The store's folder of the diarizer repository ($XDG_DATA_HOME/Rivulet/Models/speaker-diarization).
  static std::filesystem::path defaultModelsDirectory();
  // Low-precision accumulation allowed; compute units cpuAndNeuralEngine when the variable
  // CI is set, else all.
  static platform::ModelConfiguration defaultConfiguration();

  // Both models through the hub, into `directory`'s parent under the repository's folder
  // (the default folder when none is given), loaded with the configuration's compute units.
  // Throws the hub's errors unchanged (CancellationError once stopped),
  // DiarizerError(modelDownloadFailed) when the hub's result lacks a model.
  static DiarizerModels download(
      const std::optional<std::filesystem::path>& directory = std::nullopt,
      const std::optional<platform::ModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
  static DiarizerModels load(const std::optional<std::filesystem::path>& directory = std::nullopt,
                             const std::optional<platform::ModelConfiguration>& configuration = std::nullopt,
                             const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
  static DiarizerModels downloadIfNeeded(
      const std::optional<std::filesystem::path>& directory = std::nullopt,
      const std::optional<platform::ModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // Two compiled model folders the caller already has, loaded with the whole configuration
  // (the default one when none is given); the hub is not touched. Throws platform::ModelError;
  // the embedding model is not tried when the segmentation model fails.
  static DiarizerModels load(const std::filesystem::path& localSegmentationModel,
                             const std::filesystem::path& localEmbeddingModel,
                             const std::optional<platform::ModelConfiguration>& configuration = std::nullopt);
};

}  // namespace rivulet
