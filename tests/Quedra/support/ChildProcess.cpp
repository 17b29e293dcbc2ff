/*
 * Starts the quedra executable cut off from the user's folders and desktop, and lets a test wait
 * for it, signal it and read its output. startQuedra makes the folders and has quedraEnvironment
 * list the variables to change; the ChildProcess constructor merges them into the test's own
 * environment and spawns the program. The exit is collected in isRunning alone and kept in
 * status_, which wait, signal and the destructor rely on.
 */
#include "tests/Quedra/support/ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/support/ScopedEnvironment.hpp"

extern char** environ;

namespace quedra::testing {
namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path quedraExecutable() { return testBinaryDirectory() / "quedra"; }

std::map<std::string, std::string> quedraEnvironment(const std::filesystem::path& home,
                                                     std::map<std::string, std::string> environment) {
  // emplace leaves a key that is already present, so whatever the test passed in wins over each
  // default below.
  environment.emplace("HOME", home.string());
  environment.emplace("XDG_CONFIG_HOME", (home / "config").string());
  environment.emplace("XDG_DATA_HOME", (home / "data").string());
  environment.emplace("XDG_RUNTIME_DIR", (home / "runtime").string());
  environment.emplace("XDG_CACHE_HOME", (home / "cache").string());
  environment.emplace("QT_QPA_PLATFORM", "offscreen");
  // None of the user's desktop session (display, buses, sound server), nor the log level
  // they chose, reaches the child unless a test hands it one: a remote or container desktop
  // names its sound server in PULSE_SERVER, and a child that reached it would record from
  // the user's microphone.
  for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                           "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QUEDRA_LOG_LEVEL"})
    environment.emplace(name, "");
  // The names are taken from the test's own environment, since the child would inherit them:
  // "PULSE_SERVER=x" adds PULSE_SERVER with an empty value, which the constructor turns into a
  // removal.
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name.starts_with("PULSE_") || name.starts_with("PIPEWIRE_")) environment.emplace(name, "");
  }
  // The application loads its model at launch: a registry nobody listens on keeps the
  // download it starts off the network and failing at once.
  environment.emplace("REGISTRY_URL", "http://127.0.0.1:9");
  // A copy that takes its instance lock removes the dictation files it finds in the temporary
  // folder: in the shared /tmp those would be other suites' recordings, between their
  // capture and their transcription.
  environment.emplace("TMPDIR", (home / "tmp").string());
  return environment;
}

std::unique_ptr<ChildProcess> startQuedra(const std::filesystem::path& home,
                                          const std::vector<std::string>& arguments,
                                          std::map<std::string, std::string> environment) {
  std::filesystem::create_directories(home / "tmp");
  std::filesystem::create_directories(home / "runtime");
  // The XDG specification wants the runtime folder open to its owner only, and create_directories
  // follows the umask instead.
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  return std::make_unique<ChildProcess>(quedraExecutable(), arguments,
                                        quedraEnvironment(home, std::move(environment)), home);
}

std::filesystem::path childModelsFolder(const std::filesystem::path& home) {
  // The child's XDG_DATA_HOME, for this call only.
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (home / "data").string());
  return rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3);
}

// The condition is tested before the clock, so it runs at least once even with a timeout of zero.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& folder) {
  // Numbers the output files, so several children started in one folder do not overwrite each
  // other's output.
  static std::atomic<int> counter{0};
  const int number = ++counter;
  out_ = folder / ("child-" + std::to_string(number) + ".out");
  err_ = folder / ("child-" + std::to_string(number) + ".err");

  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty())
      variables.erase(name);
    else
      variables[name] = value;
  }
  std::vector<std::string> environmentText;
  for (const auto& [name, value] : variables) environmentText.push_back(name + "=" + value);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These arrays point into the strings above, so they are filled only once both vectors are
  // complete. A vector that grew later would move its strings and leave the pointers dangling.
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& entry : environmentText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code instead of setting errno. The destructor does not run after
  // this throw, so no process is signalled.
  if (result != 0) throw std::runtime_error("cannot start " + program.string());
}

ChildProcess::~ChildProcess() {
  if (isRunning()) {
    signal(SIGKILL);
    // Collects the killed child, which would otherwise stay as a zombie until the test program
    // ends.
    wait(std::chrono::seconds(5));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // The result can be ignored, because status_ has a value exactly when the child was seen to end.
  eventually([this] { return !isRunning(); }, timeout);
  return status_;
}

bool ChildProcess::isRunning() {
  if (status_) return false;
  int status = 0;
  // waitpid gives 0 while the child runs. It yields the exit only once, so the answer is kept and
  // later calls return early.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // An exit with code 3 gives 3, and an end by SIGKILL gives -9, so the two cannot be confused.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return false;
}

void ChildProcess::signal(int number) {
  // Once the child is collected, its process number may belong to another process, so nothing is
  // sent.
  if (!status_) ::kill(pid_, number);
}

// Read from the file on each call, so a test can look at the output while the child still runs.
std::string ChildProcess::standardOutput() const { return slurp(out_); }
std::string ChildProcess::standardError() const { return slurp(err_); }

}  // namespace quedra::testing
