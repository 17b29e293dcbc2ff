// One run of the model converter as a child process: its progress lines, the staging folders
// and scratch files a failed or killed run leaves, and its last-line message. Rivulet and Susurra both
// install their sets through it; the application says where the converter is. Static members only;
// thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ChildProcess.hpp"

namespace platform {

class ConverterProcess {
 public:
  // The command later runs start, unless $QUEDRA_CONVERTER overrides it.
  static void setDefaultCommand(const std::filesystem::path& command);

  // $QUEDRA_CONVERTER when set (read at each call, so a caller may point one run elsewhere),
  // else the default command; empty when neither is set.
  static std::filesystem::path command();

  // The arguments of one installing run: `source` converted into `modelsDirectory`, with the
  // kind's own `options` (such as {"--version", "v3"}), replacing a set there and printing
  // progress lines.
  static std::vector<std::string> installArguments(const std::filesystem::path& source,
                                                   const std::filesystem::path& modelsDirectory,
                                                   const std::vector<std::string>& options);

  // Runs the converter with `arguments` (the command is put first) and passes its progress
  // on. After the run, however it ends, the staging folders and scratch files in
  // `modelsDirectory` whose converter process is gone are removed (see ConverterStaging);
  // those of a conversion running in another process stay. The converter sweeps the same
  // when it starts. Throws PosixError when it cannot start and CancellationError when
  // stopped.
  static ChildProcess::Result run(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& modelsDirectory,
                                  const std::function<void(double)>& onProgress, std::stop_token stop);

  // The converter's last line without its program prefix (its message to the user), or how
  // it ended when it printed nothing.
  static std::string message(const ChildProcess::Result& run);
};

}  // namespace platform
