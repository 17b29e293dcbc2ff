// The FSMN detector's model pair: the preprocessor (scaled waveform to 10 ms feature frames)
// and the scorer (frames to class scores, the first being silence), kept in the models
// folder's "fsmn-vad". Plain value; the static operations may run anywhere.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace platform {
class Model;
}

namespace rivulet {

struct FsmnVadModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> scorer;

  // The models folder's "fsmn-vad", made from the publisher's checkpoint (or fetched as a
  // ready set when the hub has no checkpoint) unless both models are there (or always,
  // afresh, with `force`). Download and conversion errors reach the caller.
  static std::filesystem::path download(bool force = false, const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {});
  // Each model from "<name>.mlmodelc", else its ".mlpackage" compiled. Throws
  // VadError::modelNotFound "VAD model not found: FSMN-VAD <stage> <name>.mlmodelc
  // (or .mlpackage) in <folder>" when neither is there, and
  // platform::ModelError(invalidDescription) for a model.json whose inputs are not the one the
  // stage is given; compilation and loading errors pass through.
  static FsmnVadModels load(const std::filesystem::path& folder);
  static FsmnVadModels downloadAndLoad(const ProgressHandler& progressHandler = {},
                                       std::stop_token stop = {});
  // Both compiled models are in the folder.
  static bool modelsExist(const std::filesystem::path& folder);
};

}  // namespace rivulet
