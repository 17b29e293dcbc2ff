#include "Rivulet/hub/CheckpointInstaller.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"

extern char** environ;

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// Fetching fills 0.0 to 0.4, converting 0.4 to 0.5.
constexpr double kDownloadShare = 0.4;
constexpr double kInstalled = 0.5;
constexpr const char* kCheckpointFolder = ".checkpoints";

const AppLogger& installLogger() {
  static const AppLogger logger("CheckpointInstaller");
  return logger;
}

void report(const ProgressHandler& progress, double fraction, int completed) {
  if (progress) progress(DownloadProgress{fraction, DownloadPhase::downloading(completed, 1)});
}

bool isNotFound(const DownloadError& error) {
  if (error.kind() != DownloadError::Kind::downloadFailed || !error.underlying()) return false;
  try {
    std::rethrow_exception(error.underlying());
  } catch (const HttpStatusError& status) {
    return status.code() == 404;
  } catch (...) {
  }
  return false;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// The converter's staging folders (".<set>.partial-*") left when it was killed.
void removeStaging(const fs::path& modelsDirectory, const std::string& setFolder) {
  std::error_code error;
  const std::string prefix = "." + setFolder + ".partial-";
  for (fs::directory_iterator it(modelsDirectory, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) removeQuietly(it->path());
  }
}

// The last line the converter printed, without its program prefix: its message to the user.
std::string converterMessage(const std::string& output, int status) {
  std::string line;
  const std::size_t end = output.find_last_not_of("\r\n");
  if (end != std::string::npos) {
    const std::size_t newline = output.rfind('\n', end);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    line = output.substr(begin, end - begin + 1);
  }
  const std::string prefix = "convert-model: ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  if (!line.empty()) return line;
  if (WIFSIGNALED(status)) return "the converter ended on signal " + std::to_string(WTERMSIG(status));
  return "the converter exited with status " + std::to_string(WEXITSTATUS(status));
}

struct ConverterRun {
  int status = 0;
  std::string output;
};

// Takes the complete lines off the front of `pending`: "progress <fraction>" lines go to
// `onFraction`, the others to the output kept for the user's message.
void takeLines(std::string& pending, ConverterRun& run, const std::function<void(double)>& onFraction) {
  const std::string marker = "progress ";
  for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, newline);
    pending.erase(0, newline + 1);
    if (line.rfind(marker, 0) == 0) {
      char* end = nullptr;
      const double fraction = std::strtod(line.c_str() + marker.size(), &end);
      if (end != line.c_str() + marker.size() && fraction >= 0.0 && fraction <= 1.0) {
        onFraction(fraction);
        continue;
      }
    }
    run.output += line + "\n";
  }
}

// Runs the converter with its output collected and its progress lines passed on; a stop
// request terminates it.
ConverterRun runConverter(const std::vector<std::string>& arguments, const std::string& checkpoint,
                          const std::function<void(double)>& onFraction, const std::stop_token& stop) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    throw DownloadError::conversionFailed(
        checkpoint, "cannot start the converter " + arguments[0] + ": " + std::strerror(spawned));
  }
  ConverterRun run;
  std::string pending;
  bool stopped = false;
  char buffer[4096];
  for (;;) {
    if (stop.stop_requested()) {
      kill(pid, SIGTERM);
      stopped = true;
      break;
    }
    pollfd watched{pipeEnds[0], POLLIN, 0};
    if (poll(&watched, 1, 100) <= 0) continue;
    const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    if (count > 0) {
      pending.append(buffer, static_cast<std::size_t>(count));
      takeLines(pending, run, onFraction);
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);
  run.output += pending;
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) throw CancellationError();
  return run;
}

}  // namespace

fs::path CheckpointInstaller::converterCommand() {
  if (const char* command = std::getenv("QUEDRA_CONVERTER"); command && *command) return command;
  return RIVULET_CONVERTER_COMMAND;
}

fs::path CheckpointInstaller::checkpointPath(const PublicCheckpoint& checkpoint,
                                             const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder / checkpoint.file;
}

bool CheckpointInstaller::install(Repo repo, const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  const std::optional<PublicCheckpoint> checkpoint = PublicCheckpoint::of(repo);
  if (!checkpoint || HFClient::offlineMode()) return false;
  const fs::path path = checkpointPath(*checkpoint, modelsDirectory);
  installLogger().info("Fetching the checkpoint " + checkpoint->repository + "/" + checkpoint->file);
  report(progress, 0.0, 0);
  try {
    const auto onBytes = [&](std::int64_t written, std::int64_t expected) {
      if (expected > 0)
        report(progress, kDownloadShare * std::min(1.0, static_cast<double>(written) / expected), 0);
    };
    FileDownloader::ensure(RemoteFile{checkpoint->file, -1}, checkpoint->repository, path, true, config,
                           std::nullopt, onBytes, stop);
  } catch (const DownloadError& error) {
    if (!isNotFound(error)) throw;
    installLogger().info("The hub has no checkpoint " + checkpoint->repository + "/" + checkpoint->file);
    removeQuietly(path.parent_path());
    return false;
  }
  report(progress, kDownloadShare, 0);

  installLogger().info("Converting " + path.string() + " into " + modelsDirectory.string());
  const std::vector<std::string> arguments{
      converterCommand().string(), path.string(), "--models-dir", modelsDirectory.string(), "--version",
      checkpoint->version,         "--force",     "--progress"};
  ConverterRun run;
  try {
    const auto onFraction = [&](double fraction) {
      report(progress, kDownloadShare + (kInstalled - kDownloadShare) * fraction, 0);
    };
    run = runConverter(arguments, checkpoint->file, onFraction, stop);
  } catch (...) {
    removeStaging(modelsDirectory, repo.folderName());
    removeQuietly(path.parent_path());
    throw;
  }
  // Converted or not, the checkpoint has served: a failed conversion fetches it afresh.
  removeQuietly(path.parent_path());
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    removeStaging(modelsDirectory, repo.folderName());
    const std::string message = converterMessage(run.output, run.status);
    installLogger().error("Conversion of " + checkpoint->file + " failed: " + message);
    throw DownloadError::conversionFailed(checkpoint->file, message);
  }
  report(progress, kInstalled, 1);
  installLogger().info("Installed " + repo.folderName() + " from its checkpoint");
  return true;
}

}  // namespace rivulet
