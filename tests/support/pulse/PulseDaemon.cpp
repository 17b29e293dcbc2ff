#include "tests/support/pulse/PulseDaemon.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

using namespace std::chrono_literals;

bool exited(pid_t pid, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace

PulseDaemon::PulseDaemon() {
  const auto& dir = folder_.path();
  server_ = "unix:" + (dir / "native").string();
  writeFile(dir / "client.conf", "autospawn = no\n");
  // The daemon and every client keep their runtime files, state and cookie in the folder.
  // A daemon on a session bus claims a bus name that only one daemon can hold, so
  // parallel tests (or the user's own sound server) would stop it: it gets no bus.
  environment_ = {{"HOME", dir.string()},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-session-bus").string()},
                  {"XDG_CONFIG_HOME", (dir / "config").string()},
                  {"XDG_RUNTIME_DIR", dir.string()},
                  {"PULSE_RUNTIME_PATH", (dir / "runtime").string()},
                  {"PULSE_STATE_PATH", (dir / "state").string()},
                  {"PULSE_COOKIE", (dir / "cookie").string()},
                  {"PULSE_CLIENTCONFIG", (dir / "client.conf").string()},
                  {"PULSE_SERVER", server_}};
  for (const auto& [name, value] : clientVariables()) clientEnvironment_.set(name, value);
  // As root the daemon only warns that it runs outside a system instance. No shared
  // memory and no real-time scheduling: neither is needed and both vary between hosts.
  pid_ = spawnProcess({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                       "--use-pid-file=false", "--disable-shm=true", "--realtime=false",
                       "--high-priority=false", "--no-cpu-limit=true", "--log-target=stderr", "-L",
                       "module-native-protocol-unix auth-anonymous=1 socket=" + (dir / "native").string()},
                      environment_, dir / "daemon.log");
  // A guard only: a loaded machine may take long to start the daemon.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (exited(pid_, 0ms)) {
      pid_ = -1;
      throw std::runtime_error("the sound-server daemon ended at start:\n" + logText());
    }
    if (std::filesystem::exists(dir / "native") &&
        runProcess({"pactl", "info"}, environment_, dir / "pactl.log").status == 0) {
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid_, SIGKILL);
  exited(pid_, 5s);
  throw std::runtime_error("the sound-server daemon did not answer:\n" + logText());
}

PulseDaemon::~PulseDaemon() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!exited(pid_, 5s)) {
    ::kill(pid_, SIGKILL);
    exited(pid_, 5s);
  }
}

std::string PulseDaemon::pactl(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = runProcess(argv, environment_, folder() / "pactl.log");
  if (result.status != 0) throw std::runtime_error("pactl failed:\n" + readFile(folder() / "pactl.log"));
  return result.output;
}

unsigned PulseDaemon::loadModule(const std::string& name, const std::string& arguments) const {
  return static_cast<unsigned>(std::stoul(pactl({"load-module", name, arguments})));
}

void PulseDaemon::unloadModule(unsigned index) const { pactl({"unload-module", std::to_string(index)}); }

unsigned PulseDaemon::addOutput(const std::string& name) const {
  return loadModule("module-null-sink", "sink_name=" + name);
}

std::map<std::string, std::string> PulseDaemon::clientVariables() const {
  std::map<std::string, std::string> variables;
  for (const char* name : {"PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_SERVER"}) {
    for (const auto& [key, value] : environment_) {
      if (key == name) variables.emplace(key, value);
    }
  }
  return variables;
}

std::string PulseDaemon::logText() const {
  try {
    return readFile(folder() / "daemon.log");
  } catch (const std::exception&) {
    return "(no log)";
  }
}

}  // namespace testing_support
