// Tells, after a model failed to load twice, whether the local copy of a repository is
// shorter than the hub publishes it (a truncated cache) or matches it (the model cannot run
// here), by listing the hub and comparing sizes. Static members only; thread-safe.
#pragma once

#include <filesystem>

#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class LoadFailureDiagnosis {
 public:
  // Logs the verdict for `requiredFiles` of the repository folder in `modelsDirectory`, or
  // why there is none. Never throws; does nothing when offline.
  static void log(Repo repo, const std::filesystem::path& modelsDirectory, const ModelNameSet& requiredFiles);
};

}  // namespace rivulet
