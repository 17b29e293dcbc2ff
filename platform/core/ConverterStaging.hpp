// What the model converter writes into a models folder before it is finished: the staging
// folder of a set and the scratch file of unpacked weights, each named
// ".<name>.partial-<pid>-<random>" after the converter process that made it. A killed run
// leaves them behind; they are stale once that process is gone, and only then removed, so a
// conversion still running in another process keeps its own. Static members only;
// thread-safe.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

class ConverterStaging {
 public:
  // Whether the entry named `fileName` is the converter's unfinished output whose process
  // no longer runs. Names without a pid in the forms earlier converters wrote
  // (".<set>.partial-XXXXXXXX", "weights-XXXXXXXX.ckpt") are stale too.
  static bool isStale(std::string_view fileName);

  // Removes the stale entries directly in `modelsDirectory`, folders with their contents.
  // Never throws; what cannot be removed stays.
  static void removeStale(const std::filesystem::path& modelsDirectory);
};

}  // namespace platform
