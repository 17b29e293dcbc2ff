// Checks on relative paths that come from a server, before they name anything on disk.
// Pure functions; thread-safe.
#pragma once

#include <string_view>

namespace platform {

// True for a non-empty relative path whose components are all non-empty and neither "."
// nor ".." (so it cannot leave the folder it is joined to), without NUL or backslash bytes.
bool isSafeRelativePath(std::string_view path);

}  // namespace platform
