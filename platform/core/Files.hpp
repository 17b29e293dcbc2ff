// Whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.hpp"

namespace platform::files {

// The whole file; nullopt when nothing exists at `path` (or a folder on the way is a file).
// Throws PosixError when the file exists but cannot be read: EISDIR for a folder, EINVAL for
// anything else that is no regular file (a pipe or a device, links followed), found without
// waiting or reading, and EFBIG for a file of more than `maxBytes`.
std::optional<std::string> read(const std::filesystem::path& path,
                                std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// As read(), where a file that is there but cannot be read (a folder, a pipe or a device in its
// place) goes to `unreadable` with the error: it throws the caller's own error, or returns, and
// the file then counts as absent.
template <typename Unreadable>
std::optional<std::string> readOr(const std::filesystem::path& path, Unreadable&& unreadable) {
  try {
    return read(path);
  } catch (const PosixError& error) {
    unreadable(error);
    return std::nullopt;
  }
}

// Creates `folder` and every missing folder above it, each new one with `mode`; folders
// that exist are left as they are. Throws PosixError naming the folder that failed.
void createDirectories(const std::filesystem::path& folder, mode_t mode);

// Makes `target` hold exactly `data`: writes `temporary` (created exclusively, with `mode`),
// flushes it to the device, renames it over `target` and flushes the folder entry.
// On failure `target` keeps its previous contents, the temporary is removed and a
// PosixError names the failing call (open, write, fsync, close or rename). A failed
// folder flush is not an error: the data is in place by then.
void replaceAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                       std::string_view data, mode_t mode);

// The name replaceAtomically's callers give the temporary beside `target`:
// ".<name>.<UUID>.tmp", so that removeTemporaries can find what an interrupted save left.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);

// Removes every ".<name>.*.tmp" file beside `target`: temporaries of saves that a crash or
// a kill interrupted. Never throws; what cannot be removed stays.
void removeTemporaries(const std::filesystem::path& target) noexcept;

}  // namespace platform::files
