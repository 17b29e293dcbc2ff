// The Brindle models of one variant: the encoder, loaded by `loadIfNeeded`, and the
// synthesizer of each frame bucket, loaded the first time a piece needs it and kept until
// `unload`. Every model is loaded with the store's compute units.
//
// Thread-safe: one lock serializes loading, lookups and unloading, so a bucket loads at
// most once. Models are shared references that stay valid after `unload`.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/tts/brindle/BrindleVariant.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class BrindleModelStore {
 public:
  // Loads one compiled model folder; by default platform::Model::load.
  using Loader = FolderModelLoader;

  struct BucketModel {
    std::shared_ptr<platform::Model> model;
    int bucket = 0;
  };

  BrindleModelStore(BrindleVariant variant, std::optional<std::filesystem::path> directory,
                    platform::ComputeUnits computeUnits, Loader loader = {});

  // Fetches what is missing and loads the encoder; nothing once it is loaded. Throws the
  // downloader's errors, BrindleError(modelFileNotFound) or BrindleError(corruptedModel);
  // after a failure the next call tries again.
  void loadIfNeeded();

  // Throws BrindleError(notInitialized) before loading.
  std::shared_ptr<platform::Model> encoder() const;

  // The first bucket holding `frames`. Throws BrindleError(durationOverflow) above 2048
  // frames (before anything else), notInitialized before loading, and the load errors.
  BucketModel synthesizer(long frames);

  void unload();

  BrindleVariant variant() const { return variant_; }

 private:
  std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder,
                                             const std::string& fileName) const;

  AppLogger logger_{"BrindleModelStore"};
  const BrindleVariant variant_;
  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Loader loader_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<platform::Model> encoderModel_ QUEDRA_GUARDED_BY(mutex_);
  std::map<int, std::shared_ptr<platform::Model>> bucketModels_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> repoDirectory_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
