// Proves that a self-test run leaves the user's saved state as it found it. Before the
// first check the settings are moved to a scratch copy in the run's folder (every setting
// a check or a controller writes lands there, and a run that crashes leaves the user's
// file as it was); the guard remembers the user's settings file, History and Stats files and
// autostart entry, and after the last check compares them, printing one line per item.
// Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quedra::selftest {

class UserStateGuard {
 public:
  // One guarded file: its path and its bytes (nullopt while it does not exist).
  struct Item {
    std::string name;  // "settings", "History file", ...
    std::filesystem::path file;
    std::optional<std::string> contents;
  };

  // Copies the user's settings into a fresh scratch folder and makes the application's
  // settings live there for the rest of the process, then reads every guarded file.
  // Throws SelfTestFailure when the settings were already opened (the scratch copy would
  // come too late) or the scratch folder cannot be made.
  static UserStateGuard begin();
  // Reads the guarded files as they are now, without a scratch copy (for tests).
  static UserStateGuard watch(std::vector<std::filesystem::path> files);

  // Compares each item with its state at the start, printing a "PASS: " line per item;
  // throws SelfTestFailure at the first difference.
  void compare(std::ostream& out) const;

  // The scratch settings file, in the run's folder; empty for a guard made by `watch`.
  const std::filesystem::path& scratchSettings() const { return scratchSettings_; }

 private:
  std::vector<Item> items_;
  std::filesystem::path scratchSettings_;
};

}  // namespace quedra::selftest
