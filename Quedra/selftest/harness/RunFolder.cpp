#include "Quedra/selftest/harness/RunFolder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

namespace fs = std::filesystem;

// A folder in the making carries this suffix until its lock is held, so that a clean-up
// running at the same moment never takes it for a leftover.
constexpr std::string_view kMakingSuffix = ".making";

struct Current {
  // A process that ends without the runner's clean-up (a test binary) still takes its
  // folder along.
  ~Current() {
    std::error_code ignored;
    if (folder) fs::remove_all(*folder, ignored);
  }

  std::mutex mutex;
  std::optional<fs::path> folder;
  int lock = -1;  // open and locked while `folder` is set
};

Current& current() {
  static Current state;
  return state;
}

// The lock file's descriptor, locked without waiting; -1 when it is missing or held.
int lockWithoutWaiting(const fs::path& file, int flags) {
  const int descriptor = ::open(file.c_str(), flags | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0) return -1;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

fs::path make(Current& state) {
  const auto name = std::string(RunFolder::kPrefix) + platform::Uuid::random().string();
  const auto temporary = platform::paths::temporary();
  const auto making = temporary / (name + std::string(kMakingSuffix));
  std::error_code error;
  fs::create_directories(making, error);
  if (!error) fs::permissions(making, fs::perms::owner_all, error);
  const int lock = error ? -1 : lockWithoutWaiting(making / RunFolder::kLockName, O_CREAT | O_EXCL);
  if (lock >= 0) fs::rename(making, temporary / name, error);
  if (lock < 0 || error) {
    if (lock >= 0) ::close(lock);
    fs::remove_all(making, error);
    throw SelfTestFailure("The self-test's temporary folder must be made in " + temporary.string());
  }
  state.lock = lock;
  state.folder = temporary / name;
  return *state.folder;
}

}  // namespace

fs::path RunFolder::path() {
  auto& state = current();
  std::lock_guard guard(state.mutex);
  return state.folder ? *state.folder : make(state);
}

fs::path RunFolder::fresh(std::string_view prefix, std::string_view suffix) {
  return path() / (std::string(prefix) + platform::Uuid::random().string() + std::string(suffix));
}

fs::path RunFolder::scratch(SelfTestRun& run, std::string_view prefix, std::string_view suffix) {
  const fs::path folder = fresh(prefix, suffix);
  run.teardown.add([folder] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  return folder;
}

void RunFolder::remove() {
  auto& state = current();
  std::lock_guard guard(state.mutex);
  if (!state.folder) return;
  std::error_code ignored;
  // Removed while still locked: nobody takes it for a leftover meanwhile.
  fs::remove_all(*state.folder, ignored);
  ::close(state.lock);
  state.lock = -1;
  state.folder.reset();
}

void RunFolder::removeLeftovers(const fs::path& temporary) {
  std::error_code error;
  std::vector<fs::path> candidates;
  for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    if (name.starts_with(kPrefix) && !name.ends_with(kMakingSuffix) && it->is_directory(error))
      candidates.push_back(it->path());
  }
  for (const auto& folder : candidates) {
    // Held by a run still going, or without a lock file: not ours to remove.
    const int lock = lockWithoutWaiting(folder / kLockName, 0);
    if (lock < 0) continue;
    fs::remove_all(folder, error);
    ::close(lock);
  }
}

void RunFolder::removeLeftovers() { removeLeftovers(platform::paths::temporary()); }

}  // namespace quedra::selftest
