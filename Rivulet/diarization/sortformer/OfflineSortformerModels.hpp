// The offline Sortformer model loaded from its folder: one call diarizes one window of up
// to 3072 mel frames into 384 output frames × 4 speakers. Its inputs ("mel", feature-major
// [1, 128, 3072], and "mel_length") are allocated once and rewritten completely by every
// call, so nothing of one window shows in the next.
//
// Not thread-safe: one call at a time (the offline diarizer calls it under its lock).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "Rivulet/diarization/sortformer/OfflineSortformerConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class OfflineSortformerModels {
 public:
  OfflineSortformerModels(const OfflineSortformerConfig& config, std::shared_ptr<platform::Model> main,
                          double compilationSeconds);

  // A compiled folder (extension "mlmodelc") is loaded as it is; anything else is compiled
  // first. Throws platform::ModelError from compiling and loading.
  static std::shared_ptr<OfflineSortformerModels> load(const OfflineSortformerConfig& config,
                                                       const std::filesystem::path& path,
                                                       platform::ComputeUnits computeUnits);
  // The precision's offline bundle of the Sortformer repository, downloaded into the models
  // directory (the default one when absent) when missing. The hub's errors pass through
  // (a stop ends it in CancellationError); SortformerError (modelLoadFailed) when the hub
  // gave no model under the bundle's name.
  static std::shared_ptr<OfflineSortformerModels> loadFromHuggingFace(
      const OfflineSortformerConfig& config, const std::optional<std::filesystem::path>& modelsDirectory,
      platform::ComputeUnits computeUnits, const ProgressHandler& progressHandler = {},
      std::stop_token stop = {});

  // Runs one window: `melTimeMajor` holds at least min(3072, validMelFrames) frames of 128
  // values. Returns the "speaker_preds" scalars, frame-major. Throws SortformerError
  // (inferenceFailed) when that output is missing or not 32-bit float, and whatever the
  // model runtime throws.
  std::vector<float> runOffline(std::span<const float> melTimeMajor, int validMelFrames);

  const OfflineSortformerConfig& config() const { return config_; }
  const platform::Model& mainModel() const { return *main_; }
  double compilationSeconds() const { return compilationSeconds_; }

 private:
  OfflineSortformerConfig config_;
  std::shared_ptr<platform::Model> main_;
  double compilationSeconds_;
  platform::MultiArray mel_;
  platform::MultiArray melLength_;
};

}  // namespace rivulet
