// Where the application keeps its files, following the XDG base-directory rules.
// Each call reads the environment anew, so tests can point them at a scratch folder.
#pragma once

#include <filesystem>

namespace platform::paths {

// $HOME, else the password database's home.
std::filesystem::path home();
// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path applicationSupport();
// Settings: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configuration();
// Temporary files: $TMPDIR, else /tmp.
std::filesystem::path temporary();
// The running executable (/proc/self/exe).
std::filesystem::path executable();

}  // namespace platform::paths
