#include "platform/core/ConverterProcess.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterStaging.hpp"
#include "platform/core/Mutex.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

Mutex defaultMutex;
fs::path defaultCommand QUEDRA_GUARDED_BY(defaultMutex);

}  // namespace

void ConverterProcess::setDefaultCommand(const fs::path& command) {
  MutexLock lock(defaultMutex);
  defaultCommand = command;
}

fs::path ConverterProcess::command() {
  if (const char* command = std::getenv("QUEDRA_CONVERTER"); command && *command) return command;
  MutexLock lock(defaultMutex);
  return defaultCommand;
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
    ConverterStaging::removeStale(modelsDirectory);
    throw;
  }
  ConverterStaging::removeStale(modelsDirectory);
  return result;
}

std::string ConverterProcess::message(const ChildProcess::Result& run) {
  std::string line = run.lastLine();
  const std::string_view prefix = contract::converter::messagePrefix;
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  return line.empty() ? "the converter " + run.howItEnded() : line;
}

}  // namespace platform
