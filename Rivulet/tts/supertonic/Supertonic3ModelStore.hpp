// Owns the loaded Supertonic-3 models: loads the text encoder, duration predictor, vocoder
// and (for the dynamic options) the vector estimator once, reads "tts.json", and loads the
// fixed-length vector-estimator bucket a latent length needs on its first use. All
// operations are serialized on one mutex; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VectorEstimator.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace platform {
class Model;
}

namespace rivulet {

class Supertonic3ModelStore {
 public:
  // Loads a compiled model folder; platform::Model::load unless a test supplies its own.
  using ModelLoader = FolderModelLoader;

  struct VectorEstimator {
    std::shared_ptr<platform::Model> model;
    std::int64_t paddedLength = 0;  // the latent length the model expects
  };

  // `directory` is the cache base ("supertonic-3" below it); none means the default root.
  Supertonic3ModelStore(std::optional<std::filesystem::path> directory, platform::ComputeUnits computeUnits,
                        Supertonic3VectorEstimator vectorEstimator, ModelLoader loader = {});

  // Ensures the files (downloading when needed), reads "tts.json" (a bad one is logged and
  // the defaults stay) and loads the models. Returns at once once the text encoder is
  // loaded. Throws Supertonic3Error: downloadFailed, modelFileNotFound, corruptedModel.
  void loadIfNeeded(std::stop_token stop = {});

  // The loaded model; Supertonic3Error(notInitialized) when it is not.
  std::shared_ptr<platform::Model> textEncoder() const;
  std::shared_ptr<platform::Model> durationPredictor() const;
  std::shared_ptr<platform::Model> vocoder() const;
  // The dynamic estimator with the length itself, or the smallest bucket (128, 256, 512)
  // that holds it, loaded on first use. A latent above 512 with buckets throws
  // inferenceFailed at "vector_estimator"; notInitialized before loading.
  VectorEstimator vectorEstimator(std::int64_t latentLength);

  Supertonic3Config config() const;
  // The repository folder and its "unicode_indexer.json"; notInitialized before loading.
  std::filesystem::path repoDir() const;
  std::filesystem::path unicodeIndexerURL() const;

  // Drops every model; the folder and configuration stay.
  void unload();

 private:
  std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, const std::string& fileName,
                                             platform::ComputeUnits units) const;
  platform::ComputeUnits estimatorUnits() const;

  const std::optional<std::filesystem::path> directory_;
  const platform::ComputeUnits computeUnits_;
  const Supertonic3VectorEstimator option_;
  const ModelLoader loader_;

  mutable platform::Mutex mutex_;
  std::optional<std::filesystem::path> repoDirectory_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> textEncoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> durationPredictor_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> vocoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> vectorEstimator_ QUEDRA_GUARDED_BY(mutex_);
  std::map<std::int64_t, std::shared_ptr<platform::Model>> bucketModels_ QUEDRA_GUARDED_BY(mutex_);
  Supertonic3Config config_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
