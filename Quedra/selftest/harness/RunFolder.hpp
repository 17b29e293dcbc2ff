// Where a self-test run keeps its temporary files: one folder of its own in the temporary
// directory, "quedra-selftest-run-<uuid>", holding a lock file that the run keeps locked
// for its whole life. The folder goes when the run ends; a run that was killed leaves it
// behind with its lock free, and the next self-test or start removes it. A folder whose
// lock is held belongs to a run still going and is left alone. Thread-safe.
#pragma once

#include <filesystem>
#include <string_view>

namespace quedra::selftest {

struct SelfTestRun;

class RunFolder {
 public:
  // The folder of this process's run, made and locked on first use. Throws SelfTestFailure
  // when it cannot be made.
  static std::filesystem::path path();
  // A fresh name in the run's folder: `prefix`, a new UUID and `suffix`; nothing is made.
  static std::filesystem::path fresh(std::string_view prefix, std::string_view suffix = "");
  // The same, removed with what it holds when `run` tears down; nothing is made.
  static std::filesystem::path scratch(SelfTestRun& run, std::string_view prefix,
                                       std::string_view suffix = "");
  // Removes the run's folder with everything in it; the next use makes a new one.
  static void remove();

  // Removes the folders in `temporary` that runs which are over left behind (their lock
  // is free). Never throws; what cannot be removed stays.
  static void removeLeftovers(const std::filesystem::path& temporary);
  // The same in the user's temporary directory.
  static void removeLeftovers();

  static constexpr std::string_view kPrefix = "quedra-selftest-run-";
  static constexpr std::string_view kLockName = "run.lock";
};

}  // namespace quedra::selftest
