// Runs the built quedra executable as a child process with its own environment, its
// standard output and error captured in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quedra::testing {

class ChildProcess {
 public:
  // Starts `program` with `arguments` and the current environment changed by
  // `environment` (an empty value removes a variable). Output goes to files in `folder`.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, const std::filesystem::path& folder);
  ~ChildProcess();  // kills a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status, or nullopt when the child still runs after `timeout`. -signal when
  // the child was ended by a signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool isRunning();
  pid_t pid() const { return pid_; }
  void signal(int number);

  std::string standardOutput() const;
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_, err_;
};

// The build folder's quedra executable (see testBinaryDirectory).
std::filesystem::path quedraExecutable();

// The variables startQuedra changes for a child whose folders lie in `home`: `environment`,
// then the user's folders, the offscreen platform, an empty value for every variable of the
// desktop session (display, session and accessibility buses, every PULSE_* and PIPEWIRE_*
// variable of the sound server) and QUEDRA_LOG_LEVEL, and a registry nobody listens on.
std::map<std::string, std::string> quedraEnvironment(const std::filesystem::path& home,
                                                     std::map<std::string, std::string> environment = {});

// Starts the application with `arguments` as a user whose home, settings, data, cache,
// runtime and temporary folders lie in `home`, with quedraEnvironment; `environment` adds or
// overrides variables.
std::unique_ptr<ChildProcess> startQuedra(const std::filesystem::path& home,
                                          const std::vector<std::string>& arguments,
                                          std::map<std::string, std::string> environment = {});

// The Parakeet v3 models folder such a child reads from its data folder in `home`.
std::filesystem::path childModelsFolder(const std::filesystem::path& home);

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace quedra::testing
