#include "platform/core/ConverterStaging.hpp"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "platform/contract/ConverterContract.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLegacyScratchPrefix = "weights-";
constexpr std::string_view kLegacyScratchSuffix = ".ckpt";
// tempfile's random part: eight of a-z, 0-9 and "_".
constexpr std::size_t kLegacyRandomLength = 8;

bool isLegacyRandom(std::string_view text) {
  if (text.size() != kLegacyRandomLength) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool running(long pid) {
  // 0 and negative numbers name process groups, not a process of its own.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool ConverterStaging::isStale(std::string_view fileName) {
  if (fileName.starts_with(kLegacyScratchPrefix) && fileName.ends_with(kLegacyScratchSuffix))
    return isLegacyRandom(
        fileName.substr(kLegacyScratchPrefix.size(),
                        fileName.size() - kLegacyScratchPrefix.size() - kLegacyScratchSuffix.size()));
  const std::string_view infix = contract::converter::stagingInfix;
  const std::size_t at = fileName.rfind(infix);
  // ".<name>" before the infix, with a name of at least one character.
  if (!fileName.starts_with('.') || at == std::string_view::npos || at < 2) return false;
  const std::string_view rest = fileName.substr(at + infix.size());
  long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error == std::errc() && end != rest.data() && end < rest.data() + rest.size() && *end == '-')
    return !running(pid);
  return isLegacyRandom(rest);
}

void ConverterStaging::removeStale(const fs::path& modelsDirectory) {
  std::error_code error;
  // Removing while iterating may skip entries, so the stale ones are collected first.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(modelsDirectory, error), end; !error && it != end; it.increment(error))
    if (isStale(it->path().filename().string())) stale.push_back(it->path());
  for (const auto& path : stale) fs::remove_all(path, error);
}

}  // namespace platform
