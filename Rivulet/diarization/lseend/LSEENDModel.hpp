// The LS-EEND model: one chunk of mel frames and the recurrent state in, per-frame speaker
// probabilities out, the next state written back into the input's state tensors. Reads its
// sizes from the metadata member "config". Thread-safe: predictions run one at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/diarization/lseend/LSEENDState.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class LSEENDModel {
 public:
  // Throws LSEENDError (initializationFailed) when the metadata has no usable "config".
  explicit LSEENDModel(std::shared_ptr<platform::Model> model);
  // Loads a compiled model folder; platform::ModelError from loading passes through, and
  // platform::ModelError(invalidDescription) in one line for a model.json whose inputs are
  // not the ones predict() gives (renamed, added or left out).
  static std::shared_ptr<LSEENDModel> load(const std::filesystem::path& path,
                                           platform::ComputeUnits computeUnits = platform::ComputeUnits::all);

  // The variant's model at the step, from modelsDirectory (the default models directory when
  // absent)/<repository folder>/<sub-path>/<step>/<name>.mlmodelc, downloading that folder
  // from the hub first when it is not there. The hub's errors pass through (a stop ends it
  // in CancellationError); LSEENDError (initializationFailed) when the download left no
  // model; loading errors as load().
  static std::shared_ptr<LSEENDModel> loadFromHuggingFace(
      ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
      const std::optional<std::filesystem::path>& modelsDirectory = std::nullopt,
      platform::ComputeUnits computeUnits = platform::ComputeUnits::all,
      const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  const LSEENDMetadata& metadata() const { return metadata_; }

  // Runs one chunk: frame-major probabilities (maxSpeakers per frame) of the frames after
  // the input's warm-up frames, and the next state in input.state. Throws LSEENDError
  // (inferenceFailed) for outputs that cannot be read, platform::ModelError from the model.
  std::vector<float> predict(LSEENDInput& input);

 private:
  std::shared_ptr<platform::Model> model_;
  LSEENDMetadata metadata_;
  platform::Mutex mutex_;
};

}  // namespace rivulet
