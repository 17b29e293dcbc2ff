#include "Quedra/capture/DictationFiles.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/core/Mutex.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::dictation_files {
namespace {

constexpr std::string_view kPrefix = "quedra-";
constexpr std::string_view kSuffix = ".wav";
constexpr std::size_t kUuidLength = 36;

platform::Mutex filesMutex;
std::set<std::filesystem::path>& remembered() QUEDRA_REQUIRES(filesMutex) {
  // Never destroyed: the exit handler may run after static destructors.
  static auto* files = new std::set<std::filesystem::path>;
  return *files;
}

void removeRemembered() {
  platform::MutexLock lock(filesMutex);
  for (const auto& file : remembered()) ::unlink(file.c_str());
  remembered().clear();
}

bool isUpperCaseUuid(std::string_view text) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Device and inode of every file a process of this user holds open: a self-test or a
// probe records into such a file without holding the instance lock.
std::set<std::pair<dev_t, ino_t>> openFiles() {
  std::set<std::pair<dev_t, ino_t>> files;
  std::error_code error;
  for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    std::error_code unreadable;  // another user's process, or one that just ended
    for (std::filesystem::directory_iterator fd(process->path() / "fd", unreadable), last;
         !unreadable && fd != last; fd.increment(unreadable)) {
      struct stat status {};
      if (::stat(fd->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
        files.emplace(status.st_dev, status.st_ino);
    }
  }
  return files;
}

}  // namespace

std::filesystem::path make() { return make(platform::paths::temporary()); }

std::filesystem::path make(const std::filesystem::path& folder) {
  return folder / (std::string(kPrefix) + platform::Uuid::random().string() + std::string(kSuffix));
}

bool isDictationName(const std::string& name) {
  const std::string_view text(name);
  return text.size() == kPrefix.size() + kUuidLength + kSuffix.size() && text.starts_with(kPrefix) &&
         text.ends_with(kSuffix) && isUpperCaseUuid(text.substr(kPrefix.size(), kUuidLength));
}

void removeAtExit(const std::filesystem::path& file) {
  static const bool installed = std::atexit(removeRemembered) == 0;
  (void)installed;
  platform::MutexLock lock(filesMutex);
  remembered().insert(file);
}

void remove(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  platform::MutexLock lock(filesMutex);
  remembered().erase(file);
}

std::vector<std::filesystem::path> removeLeftOver(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  std::optional<std::set<std::pair<dev_t, ino_t>>> open;  // read once, when a file is found
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& file = it->path();
    if (!isDictationName(file.filename().string())) continue;
    // Only this user's, and only plain files: /tmp is shared, and a link could point
    // anywhere.
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
      continue;
    if (!open) open = openFiles();
    if (open->count({status.st_dev, status.st_ino})) continue;
    platform::MutexLock lock(filesMutex);
    if (remembered().count(file)) continue;  // this run's own dictation
    if (::unlink(file.c_str()) == 0) removed.push_back(file);
  }
  return removed;
}

}  // namespace quedra::dictation_files
