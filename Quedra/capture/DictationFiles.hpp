// The temporary WAV of each dictation, "quedra-<UUID>.wav" in the temporary folder: the
// user's speech, which must not outlive its dictation. Files named here are removed by
// `remove`, by `removeAtExit` when the process ends through exit() (as Qt does when the X
// server dies), and, should the process be killed, by `removeLeftOver` at the next start.
//
// Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quedra::dictation_files {

// A new file name in `folder` (the temporary folder by default); nothing is created.
std::filesystem::path make();
std::filesystem::path make(const std::filesystem::path& folder);

// Whether `name` is exactly "quedra-", an upper-case canonical UUID and ".wav".
bool isDictationName(const std::string& name);

// Remembers `file` until `remove` forgets it; every file still remembered when the
// process exits is removed then. The first call installs the exit handler.
void removeAtExit(const std::filesystem::path& file);
// Removes `file` (a file already gone is no error) and forgets it.
void remove(const std::filesystem::path& file);

// Removes the dictation files in `folder` that this user owns and no process holds open:
// what earlier runs left after they were killed. Only the copy holding the instance lock
// calls this, so no other copy of the application can be recording into one of them, and
// an open file may be a self-test's. Returns what it removed.
std::vector<std::filesystem::path> removeLeftOver(const std::filesystem::path& folder);

}  // namespace quedra::dictation_files
