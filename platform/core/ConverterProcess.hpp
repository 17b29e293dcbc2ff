// One run of the model converter as a child process: its progress lines, the staging folders
// and scratch files a failed or killed run leaves, and its last-line message. Rivulet and Susurra both
// install their sets through it; the application says where the converter is. Static members only;
// thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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

  // Where the converter is looked for, in order: $QUEDRA_CONVERTER alone when set (read at
  // each call, so a caller may point one run elsewhere); else the default command, then
  // libexec/quedra/convert-model under the running executable's prefix and under the prefix
  // the packages were built to be installed in.
  static std::vector<std::filesystem::path> places();
  // The first of places() that is an executable file; nullopt when none is.
  static std::optional<std::filesystem::path> find();
  // What a download says when find() has nothing: "No model converter at A, B or C; set
  // QUEDRA_CONVERTER to the convert-model program".
  static std::string notFoundMessage();
  // find(), else the first place looked (so that a failure names it).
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
  // it ended when it printed nothing. A converter killed outright (SIGKILL) was most often
  // stopped by the out-of-memory killer, whatever it printed last: the message says so, with
  // `peakGigabytes`, the memory the conversion needs at its peak, when known (above 0).
  static std::string message(const ChildProcess::Result& run, double peakGigabytes = 0);
};

}  // namespace platform
