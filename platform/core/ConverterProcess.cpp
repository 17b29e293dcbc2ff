/*
 * Works out which converter program to start, runs it and turns its result into a sentence for the
 * user. places() builds the ordered candidate list, and find(), command() and notFoundMessage()
 * all draw on it, so the search order is decided in one spot. run() puts command() in front of
 * arguments such as those from installArguments(), and message() reads the result it returns. The
 * state shared between calls is the default command, held under a mutex.
 */
#include "platform/core/ConverterProcess.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterStaging.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/Paths.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Builds that compile this source outside its package (the instrumented ones) run no converter.
#ifndef QUEDRA_INSTALL_PREFIX
#define QUEDRA_INSTALL_PREFIX "/usr/local"
#endif

// The installed layout, relative to a prefix (see the install rules).
constexpr const char* kInstalledConverter = "libexec/quedra/convert-model";

Mutex defaultMutex;
fs::path defaultCommand QUEDRA_GUARDED_BY(defaultMutex);

// Skips an empty path, such as a default command that was never set, and a repeat, so the first
// position of a place decides its rank.
void addOnce(std::vector<fs::path>& places, const fs::path& place) {
  if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end())
    places.push_back(place);
}

// Both tests are needed: a folder usually has its execute bit set and would pass access() alone. A
// missing path or a failed lookup counts as false instead of throwing.
bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void ConverterProcess::setDefaultCommand(const fs::path& command) {
  MutexLock lock(defaultMutex);
  defaultCommand = command;
}

std::vector<fs::path> ConverterProcess::places() {
  // An empty variable counts as unset. A set one is returned unchecked and alone, so a wrong path
  // there makes find() return nullopt rather than fall back to an installed converter.
  if (const char* command = std::getenv("QUEDRA_CONVERTER"); command && *command) return {command};
  std::vector<fs::path> places;
  {
    MutexLock lock(defaultMutex);
    addOnce(places, defaultCommand);
  }
  // <prefix>/bin/program or <prefix>/libexec/program beside the installed converter.
  if (const fs::path executable = paths::executable(); !executable.empty())
    addOnce(places, executable.parent_path().parent_path() / kInstalledConverter);
  // A program at /usr/local/bin/app already gave /usr/local/libexec/quedra/convert-model above;
  // with the prefix /usr/local this is the same path and is not listed twice.
  addOnce(places, fs::path(QUEDRA_INSTALL_PREFIX) / kInstalledConverter);
  return places;
}

std::optional<fs::path> ConverterProcess::find() {
  for (const fs::path& place : places())
    if (isExecutableFile(place)) return place;
  return std::nullopt;
}

std::string ConverterProcess::notFoundMessage() {
  const std::vector<fs::path> looked = places();
  std::string names;
  for (std::size_t i = 0; i < looked.size(); ++i) {
    // With three places, i = 1 adds ", " and i = 2, the last, adds " or ", giving "A, B or C".
    if (i > 0) names += i + 1 == looked.size() ? " or " : ", ";
    names += looked[i].string();
  }
  return "No model converter at " + names + "; set QUEDRA_CONVERTER to the convert-model program";
}

fs::path ConverterProcess::command() {
  if (auto found = find()) return *found;
  const std::vector<fs::path> looked = places();
  return looked.empty() ? fs::path() : looked.front();
}

std::vector<std::string> ConverterProcess::installArguments(const fs::path& source,
                                                            const fs::path& modelsDirectory,
                                                            const std::vector<std::string>& options) {
  namespace converter = contract::converter;
  std::vector<std::string> arguments{source.string(), std::string(converter::modelsDirOption),
                                     modelsDirectory.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.emplace_back(converter::forceOption);
  arguments.emplace_back(converter::progressOption);
  return arguments;
}

ChildProcess::Result ConverterProcess::run(const std::vector<std::string>& arguments,
                                           const fs::path& modelsDirectory,
                                           const std::function<void(double)>& onProgress,
                                           std::stop_token stop) {
  std::vector<std::string> line{command().string()};
  line.insert(line.end(), arguments.begin(), arguments.end());
  // The converter sweeps what earlier runs left when it starts; what this run leaves when it
  // fails or is killed is swept here once it has ended.
  ChildProcess::Result result;
  try {
    result = ChildProcess::run(line, onProgress, stop);
  } catch (...) {
    // The sweep does not throw, so the exception passed on is still the one from the run,
    // cancellation included.
    ConverterStaging::removeStale(modelsDirectory);
    throw;
  }
  ConverterStaging::removeStale(modelsDirectory);
  return result;
}

std::string ConverterProcess::message(const ChildProcess::Result& run, double peakGigabytes) {
  if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) {
    std::string killed = "the converter was stopped by the system, most often for lack of memory";
    if (peakGigabytes > 0) {
      char figure[32];
      // 7.5 gives ": it needs about 7.5 GB".
      std::snprintf(figure, sizeof figure, "%.1f", peakGigabytes);
      killed += std::string(": it needs about ") + figure + " GB";
    }
    return killed;
  }
  std::string line = run.lastLine();
  const std::string_view prefix = contract::converter::messagePrefix;
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  // A line holding nothing but the prefix is empty by now and is also replaced by how the run
  // ended.
  return line.empty() ? "the converter " + run.howItEnded() : line;
}

}  // namespace platform
