#include "platform/core/ModelConverter.hpp"

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The converter's staging folders (".<set>.partial-*") left when it was killed or failed.
void removeStaging(const fs::path& modelsDirectory, const std::string& setFolder) {
  std::error_code error;
  const std::string prefix = "." + setFolder + ".partial-";
  // Removing while iterating may skip entries, so the leftovers are collected first.
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(modelsDirectory, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().rfind(prefix, 0) == 0) leftovers.push_back(it->path());
  for (const auto& leftover : leftovers) fs::remove_all(leftover, error);
}

}  // namespace

fs::path ModelConverter::command() {
  if (const char* command = std::getenv("QUEDRA_CONVERTER"); command && *command) return command;
  return QUEDRA_CONVERTER_COMMAND;
}

ChildProcess::Result ModelConverter::run(const std::vector<std::string>& arguments,
                                         const fs::path& modelsDirectory, const std::string& setFolder,
                                         const std::function<void(double)>& onProgress,
                                         std::stop_token stop) {
  std::vector<std::string> line{command().string()};
  line.insert(line.end(), arguments.begin(), arguments.end());
  ChildProcess::Result result;
  try {
    result = ChildProcess::run(line, onProgress, stop);
  } catch (...) {
    removeStaging(modelsDirectory, setFolder);
    throw;
  }
  if (!result.succeeded()) removeStaging(modelsDirectory, setFolder);
  return result;
}

std::string ModelConverter::message(const ChildProcess::Result& run) {
  std::string line = run.lastLine();
  const std::string prefix = "convert-model: ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return line.empty() ? "the converter " + run.howItEnded() : line;
}

}  // namespace platform
