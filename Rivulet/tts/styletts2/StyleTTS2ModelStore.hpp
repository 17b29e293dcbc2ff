// The StyleTTS2 stage models: the eight default ones loaded together by `loadIfNeeded`, and
// the BERT and sampler models of the 64-, 128- and 256-token buckets loaded (and fetched)
// the first time a token count needs them, then kept until `unload`. A CPU-only store
// loads everything on the CPU; any other choice places each default model as the engine's
// table says and the buckets on all units.
//
// Thread-safe: one lock serializes every operation, downloads included. Models are handed
// out as shared references that stay valid after `unload`.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StyleTTS2ModelStore {
 public:
  // Loads one compiled model folder; by default platform::Model::load.
  using Loader = FolderModelLoader;

  StyleTTS2ModelStore(std::optional<std::filesystem::path> directory, platform::ComputeUnits computeUnits,
                      Loader loader = {});

  // Fetches what is missing and loads the eight default models in order, each kept as soon
  // as it loads; does nothing once the text encoder is loaded. Throws the downloader's
  // errors, StyleTTS2Error(modelFileNotFound) or StyleTTS2Error(corruptedModel).
  void loadIfNeeded(std::stop_token stop = {});

  // Each throws StyleTTS2Error(notInitialized) while its model is not loaded.
  std::shared_ptr<platform::Model> textEncoder() const;
  std::shared_ptr<platform::Model> bert() const;
  std::shared_ptr<platform::Model> refEncoder() const;
  std::shared_ptr<platform::Model> fusedDiffusionSampler() const;
  std::shared_ptr<platform::Model> durationPredictor() const;
  std::shared_ptr<platform::Model> fusedF0nHarSource() const;
  std::shared_ptr<platform::Model> decoderPre() const;
  std::shared_ptr<platform::Model> decoderUpsample() const;

  // Up to 57 tokens the default model, else the smallest bucket holding the count (fetched
  // and loaded on first use). Throws StyleTTS2Error(noBucketAvailable) above 256 tokens,
  // notInitialized before loading, and the download and load errors above.
  std::shared_ptr<platform::Model> bertModel(int tokenCount, std::stop_token stop = {});
  std::shared_ptr<platform::Model> samplerModel(int tokenCount, std::stop_token stop = {});

  // The smallest of 64, 128, 256 not below `tokenCount`. Throws noBucketAvailable above 256.
  static int resolveBucket(int tokenCount);

  // Throws notInitialized before the first loadIfNeeded.
  std::filesystem::path repoDir() const;

  // Drops every model; the repository folder is remembered.
  void unload();

  platform::ComputeUnits computeUnits() const { return computeUnits_; }

 private:
  enum Stage {
    textEncoderStage,
    bertStage,
    refEncoderStage,
    samplerStage,
    durationStage,
    f0nStage,
    decoderPreStage,
    decoderUpsampleStage,
    stageCount
  };

  std::shared_ptr<platform::Model> defaultModel(Stage stage) const;
  std::shared_ptr<platform::Model> bucketModel(int tokenCount, bool sampler, std::stop_token stop);
  std::shared_ptr<platform::Model> load(const std::filesystem::path& folder, const std::string& fileName,
                                        platform::ComputeUnits units) const;

  AppLogger logger_{"StyleTTS2ModelStore"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Loader loader_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<platform::Model> models_[stageCount] QUEDRA_GUARDED_BY(mutex_);
  std::map<int, std::shared_ptr<platform::Model>> bucketBertModels_ QUEDRA_GUARDED_BY(mutex_);
  std::map<int, std::shared_ptr<platform::Model>> bucketSamplerModels_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> repoDirectory_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
