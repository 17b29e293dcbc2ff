// A private sound-server daemon for one test: PulseAudio started with no default
// configuration, only a native-protocol socket in a fresh temporary folder, and stopped
// (and its folder removed) at the end. While it lives, this process's sound-server
// clients talk to it and to nothing else (PULSE_SERVER and friends point into the
// folder), so the user's own session is never touched and tests running in parallel each
// have their own daemon.
//
// Thread-compatible: use it from the test's thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/Process.hpp"

namespace testing_support {

class PulseDaemon {
 public:
  // Starts the daemon and waits until it answers. Throws std::runtime_error (with the
  // daemon's log) when it does not come up.
  PulseDaemon();
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // The daemon's private folder, for FIFOs and the like.
  const std::filesystem::path& folder() const { return folder_.path(); }
  // "unix:" and the socket path.
  const std::string& server() const { return server_; }
  // What a client needs to reach this daemon (PULSE_SERVER, PULSE_COOKIE and
  // PULSE_CLIENTCONFIG), for a child process that is given no sound server otherwise.
  std::map<std::string, std::string> clientVariables() const;

  // Runs pactl against this daemon with `arguments`; returns its standard output.
  // Throws std::runtime_error when pactl fails.
  std::string pactl(const std::vector<std::string>& arguments) const;

  // Loads a module and returns its index; unloads one by index.
  unsigned loadModule(const std::string& name, const std::string& arguments) const;
  void unloadModule(unsigned index) const;

  // An output of its own (whose monitor is a source that is not a microphone).
  unsigned addOutput(const std::string& name) const;

 private:
  std::string logText() const;

  TemporaryDirectory folder_;
  std::string server_;
  EnvironmentOverrides environment_;
  ScopedEnvironment clientEnvironment_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
