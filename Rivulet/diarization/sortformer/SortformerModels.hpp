// The streaming Sortformer model loaded from its compiled folder: its inputs ("chunk",
// "chunk_lengths", "fifo", "fifo_lengths", "spkcache", "spkcache_lengths") are arrays
// allocated once at the configuration's sizes and overwritten by every call; its outputs are
// the speaker predictions, the chunk's pre-encoder embeddings and their frame count, each
// read under its "_out" name or the plain one.
//
// Not thread-safe: one call at a time (the diarizer calls it under its lock).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Rivulet/diarization/sortformer/SortformerMainModel.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/SortformerConfig.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class SortformerModels final : public SortformerMainModel {
 public:
  SortformerModels(const SortformerConfig& config, std::shared_ptr<platform::Model> main,
                   double compilationSeconds);

  // The compute units the loaders take when the caller names none. Every model here runs on
  // the processor whatever units it is given, so no variant, precision or memory size calls
  // for another choice than `all`.
  static platform::ComputeUnits recommendedComputeUnits(const SortformerConfig& config);

  // Loads the compiled model folder. Throws platform::ModelError from loading.
  static std::shared_ptr<SortformerModels> load(
      const SortformerConfig& config, const std::filesystem::path& path,
      std::optional<platform::ComputeUnits> computeUnits = std::nullopt);

  // The bundle of the configuration's variant and precision from the Sortformer
  // repository in the models directory (the default one when absent). When missing, an fp16
  // bundle is converted from its release's public checkpoint; what is still missing then is
  // downloaded from the hub. Throws SortformerError (modelLoadFailed) for a configuration
  // without a variant (before any network access) or when the hub gave no model under the
  // bundle's name; the checkpoint install's and the hub's errors pass through (a stop ends
  // it in CancellationError).
  static std::shared_ptr<SortformerModels> loadFromHuggingFace(
      const SortformerConfig& config,
      const std::optional<std::filesystem::path>& modelsDirectory = std::nullopt,
      std::optional<platform::ComputeUnits> computeUnits = std::nullopt,
      const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // Copies the inputs in (cut at, or zero-filled up to, the arrays' sizes) and runs the
  // model. Throws SortformerError (inferenceFailed) naming an output that cannot be read,
  // and platform::ModelError from the prediction.
  SortformerMainModelOutput runMainModel(std::span<const float> chunk, int chunkLength,
                                         std::span<const float> spkcache, int spkcacheLength,
                                         std::span<const float> fifo, int fifoLength) override;
  // The five streaming sizes from the model's metadata ("chunk_len", "chunk_left_context",
  // "chunk_right_context", "fifo_len", "spkcache_len"), when all are present and whole
  // decimal numbers.
  std::optional<SortformerEmbeddedConfig> embeddedConfig() const override;
  double compilationSeconds() const override { return compilationSeconds_; }

 private:
  std::shared_ptr<platform::Model> main_;
  double compilationSeconds_;
  platform::MultiArray chunk_;
  platform::MultiArray chunkLength_;
  platform::MultiArray fifo_;
  platform::MultiArray fifoLength_;
  platform::MultiArray spkcache_;
  platform::MultiArray spkcacheLength_;
};

}  // namespace rivulet
