// What the Parakeet model set needs from the package's model hub: one load-with-recovery
// step per model and the fetch of a single file. The model set's download and load go
// through this interface so that the hub can be swapped: `localModelsHub()` loads what is
// on disk and downloads nothing, tests script their own. Implementations are thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ml/Model.hpp"

namespace rivulet {

// A hub repository: its name (the part after the organisation in the hub id) and its
// folder in the local models directory.
struct AsrRepository {
  std::string name;
  std::string folderName;

  friend bool operator==(const AsrRepository&, const AsrRepository&) = default;
};

class AsrModelsHub {
 public:
  // Fraction completed of one step, from 0 to 1.
  using ProgressHandler = std::function<void(double fractionCompleted)>;

  struct Step {
    AsrRepository repository;
    std::vector<std::string> modelNames;  // compiled models to load
    std::filesystem::path directory;      // the repository's files live in directory/folderName
    platform::ComputeUnits computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
    std::optional<std::string> variant{};
    // The repository's files that must be present besides the named models.
    std::vector<std::string> requiredFiles{};
  };

  virtual ~AsrModelsHub() = default;

  // Makes the step's required files and models present in its repository folder
  // (downloading what is missing), then loads each named model with the step's compute
  // units and returns them by file name. On a failed load the hub deletes only that
  // repository folder, downloads it again and tries once more. Throws the hub's errors,
  // the platform's model errors and the cancellation error.
  virtual std::map<std::string, std::shared_ptr<platform::Model>> loadModels(const Step& step,
                                                                             const ProgressHandler& progress,
                                                                             std::stop_token stop) = 0;

  // The body of one file of a repository. Throws the hub's errors.
  virtual std::string fetchFile(const AsrRepository& repository, const std::string& fileName,
                                std::stop_token stop) = 0;
};

// A hub without network: loads the models found in the repository folder and throws
// AsrModelsError::modelNotFound for a missing one; fetches nothing
// (AsrModelsError::downloadFailed).
std::shared_ptr<AsrModelsHub> localModelsHub();

}  // namespace rivulet
