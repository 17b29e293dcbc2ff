/*
 * Splits the zero-separated contents of /proc/self/cmdline into arguments and hands out copies, so
 * a caller holds no reference into shared state. A mutex-guarded override, when set, wins over the
 * real list, which is read once and kept.
 */
#include "Quedra/system/ProcessArguments.hpp"

#include <algorithm>

#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Mutex.hpp"

namespace quedra {
namespace {

platform::Mutex overrideMutex;
std::optional<std::vector<std::string>> overridden QUEDRA_GUARDED_BY(overrideMutex);

// An unreadable file gives an empty list, not an exception.
std::vector<std::string> readCommandLine() {
  std::optional<std::string> contents;
  try {
    contents = platform::files::read("/proc/self/cmdline");
  } catch (const platform::Error&) {
  }
  std::vector<std::string> arguments;
  if (!contents) return arguments;
  std::size_t start = 0;
  // "quedra\0--self-test\0" gives two arguments: the final zero moves `start` to the size, which
  // ends the loop.
  while (start < contents->size()) {
    const auto end = contents->find('\0', start);
    arguments.push_back(contents->substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::vector<std::string> processArguments() {
  {
    platform::MutexLock lock(overrideMutex);
    if (overridden) return *overridden;
  }
  // Initialised on the first call without an override, outside the lock; C++ makes that
  // initialisation thread-safe.
  static const std::vector<std::string> real = readCommandLine();
  return real;
}

void overrideProcessArguments(std::optional<std::vector<std::string>> arguments) {
  platform::MutexLock lock(overrideMutex);
  overridden = std::move(arguments);
}

bool selfTestSwitchIsOn() {
  const auto arguments = processArguments();
  return std::find(arguments.begin(), arguments.end(), "--self-test") != arguments.end();
}

}  // namespace quedra
