// Loads a repository's compiled models by name, downloading the repository first when files
// are missing, with the recovery round of LoadRecovery around download and load together.
// Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace platform {
class Model;
}

namespace rivulet {

class CompiledModelLoader {
 public:
  // What to load and how; `repo` and `directory` have no default.
  struct Options {
    Repo repo;
    // Compiled model folders of the repository, loaded in this order.
    std::vector<std::string> modelNames{};
    // The models directory; the repository's folder is directory/repo.folderName().
    std::filesystem::path directory{};
    platform::ComputeUnits computeUnits = platform::ComputeUnits::all;
    // Those of `modelNames` loaded with ModelConfiguration::bfloat16Convolutions.
    std::vector<std::string> bfloat16ConvolutionModels{};
    // Chooses the repository's required model names, brought along with `modelNames`.
    std::optional<std::string> variant{};
    DownloadConfig config{};
    // 0.5 when nothing had to be downloaded (else the download's reports), compiling from 0.5
    // to 1.0, then 1.0 with an empty name; never going down. May be empty.
    ProgressHandler progress{};
  };
  using Models = std::map<std::string, std::shared_ptr<platform::Model>>;

  // The loaded models keyed by name. Throws DownloadError::modelMissing when offline with
  // files missing, the download's errors, ModelFileError for a malformed model folder, and
  // the model loader's errors; each after the recovery round.
  static Models load(const Options& options, std::stop_token stop = {});
  // The named models loaded from the repository's folder as they are, nothing downloaded (the
  // loader inside a caller's own recovery round). Progress: load's compiling part alone. Throws
  // ModelFileError for a malformed model folder and the model loader's errors.
  static Models compile(const Options& options);
};

}  // namespace rivulet
