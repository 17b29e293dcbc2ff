// The hub operations a Parakeet model set uses: one load-with-recovery step per model
// (ModelHub::loadModels), the fetch of a single file (ModelHub::fetchFile) and the install
// of a set from its public checkpoint (CheckpointInstaller::install). The model
// set calls them through this class so that a test can script what the hub answers; the
// class itself forwards to ModelHub unchanged. Stateless and thread-safe; an override must
// be thread-safe as well.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "platform/net/Url.hpp"

namespace platform {
class Model;
}

namespace rivulet {

class AsrModelsHub {
 public:
  virtual ~AsrModelsHub() = default;

  // The instance that forwards to ModelHub, the same object on every call.
  static AsrModelsHub& modelHub();

  // ModelHub::loadModels: makes the repository's required files (for `variant`) and
  // `modelNames` present in directory/folderName, downloading what is missing, and loads
  // the named models with one round of recovery.
  virtual std::map<std::string, std::shared_ptr<platform::Model>> loadModels(
      Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
      platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
      const DownloadConfig& config, const ProgressHandler& progress, std::stop_token stop);

  // ModelHub::fetchFile: one file's body, retried.
  virtual std::string fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                                double minBackoff, std::stop_token stop);

  // CheckpointInstaller::install: the set converted from its checkpoint into
  // modelsDirectory/repo.folderName(); false when there is no checkpoint to be had.
  virtual bool installFromCheckpoint(Repo repo, const std::filesystem::path& modelsDirectory,
                                     const ProgressHandler& progress, std::stop_token stop);
};

}  // namespace rivulet
