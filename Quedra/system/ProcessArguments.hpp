// The process's command-line arguments (the first is the executable), read from
// /proc/self/cmdline. Tests may replace them. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quedra {

std::vector<std::string> processArguments();
// Replaces what `processArguments` returns; nullopt restores the real command line.
void overrideProcessArguments(std::optional<std::vector<std::string>> arguments);

// True when an argument is exactly "--self-test": constructors then keep away from the
// user's files, settings and login item.
bool selfTestSwitchIsOn();

}  // namespace quedra
