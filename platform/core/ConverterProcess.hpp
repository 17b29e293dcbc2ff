// The model converter (scripts/convert-model.sh): where it is, and one run of it that turns a
// downloaded checkpoint into a model set. Rivulet and Susurra both install their sets through
// it. Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/core/ChildProcess.hpp"

namespace platform {

class ModelConverter {
 public:
  // $QUEDRA_CONVERTER when set, else the source tree's script.
  static std::filesystem::path command();

  // Runs the converter with `arguments` (the command is put first) and passes its progress
  // on. When the run fails, cannot start or is stopped, the staging folders it leaves in
  // `modelsDirectory` for `setFolder` are removed. Throws PosixError when it cannot start
  // and CancellationError when stopped.
  static ChildProcess::Result run(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& modelsDirectory, const std::string& setFolder,
                                  const std::function<void(double)>& onProgress, std::stop_token stop);

  // The converter's last line without its program prefix (its message to the user), or how
  // it ended when it printed nothing.
  static std::string message(const ChildProcess::Result& run);
};

}  // namespace platform
