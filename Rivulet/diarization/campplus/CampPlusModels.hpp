// The CAM++ speaker embedder's model pair: the preprocessor (scaled waveform to features) and
// the embedding model (features to 192 values), kept in the models folder's "campplus". Plain
// value; the static operations may run anywhere.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace platform {
class Model;
}

namespace rivulet {

struct CampPlusModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> model;

  // The models folder's "campplus", fetched from the hub unless both models are there (or
  // always, afresh, with `force`). Download errors reach the caller.
  static std::filesystem::path download(bool force = false, const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {});
  // Each model from "<name>.mlmodelc", else its ".mlpackage" compiled. Throws
  // DiarizerError::modelNotFound "Model not found: CAM++ <stage> <name>.mlmodelc (or
  // .mlpackage) in <folder>" when neither is there, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the one the
  // stage is given; compilation and loading errors pass through.
  static CampPlusModels load(const std::filesystem::path& folder);
  static CampPlusModels downloadAndLoad(const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {});
  // Both compiled models are in the folder.
  static bool modelsExist(const std::filesystem::path& folder);
};

}  // namespace rivulet
