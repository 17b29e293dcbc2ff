/*
 * Reads and replaces whole files through POSIX calls, so that each failure keeps its errno value
 * in a PosixError. A save takes a name from temporaryBeside(), fills that file in
 * replaceAtomically() and renames it over the target, so readers see either the old contents or
 * the new. removeTemporaries() recognises leftovers by the same name pattern, so the two must
 * change together.
 */
#include "platform/core/Files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Error.hpp"
#include "platform/core/Uuid.hpp"

namespace platform::files {
namespace {

// Writes every byte, repeating partial and interrupted writes; nullopt or the failure.
std::optional<PosixError> writeAll(int descriptor, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return PosixError::fromErrno("write", path);
    }
    // A write may take only part of the data: if 4 of 10 bytes were written, the next round offers
    // the remaining 6.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

void flushFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) {
  // Not blocking: a pipe in the file's place must not wait for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw PosixError::fromErrno("open", path);
  }
  // The code arrives by value, so close() cannot change the errno that is reported. This always
  // throws, which is why the callers below need no return after it.
  const auto fail = [&](int code) {
    ::close(descriptor);
    throw PosixError(code, "read", path);
  };
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) fail(errno);
  if (S_ISDIR(status.st_mode)) fail(EISDIR);
  // A device or a pipe could give bytes without end.
  if (!S_ISREG(status.st_mode)) fail(EINVAL);
  // Refuses an oversized file before reading it. The loop checks again, because the file may grow
  // after fstat().
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) fail(EFBIG);
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (count == 0) break;
    // `contents` never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100 and
    // 90 bytes held, a count of 10 fits and 11 fails.
    if (static_cast<std::size_t>(count) > maxBytes - contents.size()) fail(EFBIG);
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return contents;
}

void createDirectories(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path current;
  // "/a/b" is tried as "/", "/a" and "/a/b"; those that exist answer EEXIST and are only checked.
  for (const auto& component : folder) {
    current /= component;
    if (::mkdir(current.c_str(), mode) == 0) {
      ::chmod(current.c_str(), mode);  // the umask must not narrow or widen it
      continue;
    }
    if (errno != EEXIST) throw PosixError::fromErrno("mkdir", current);
    struct stat status {};
    // stat() follows links, so a link to a folder is accepted as one.
    if (::stat(current.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      throw PosixError(ENOTDIR, "mkdir", current);
    }
  }
}

void replaceAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                       std::string_view data, mode_t mode) {
  // O_EXCL makes an existing temporary an error. That throw comes before any unlink, so a file
  // this call did not create is left alone.
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (descriptor < 0) throw PosixError::fromErrno("open", temporary);
  ::fchmod(descriptor, mode);

  std::optional<PosixError> pending = writeAll(descriptor, data, temporary);
  // The data must reach the device before the rename; otherwise a crash could leave the new name
  // on incomplete contents. The first failure is kept, and the descriptor is closed in either
  // case.
  if (!pending && ::fsync(descriptor) != 0) pending = PosixError::fromErrno("fsync", temporary);
  if (::close(descriptor) != 0 && !pending) pending = PosixError::fromErrno("close", temporary);
  if (pending) {
    ::unlink(temporary.c_str());
    throw *pending;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // Captured before unlink(), which may overwrite errno.
    auto error = PosixError::fromErrno("rename", target);
    ::unlink(temporary.c_str());
    throw error;
  }
  flushFolder(target.parent_path());
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  // The same folder keeps both names on one file system, which rename() requires.
  return target.parent_path() / ("." + target.filename().string() + "." + Uuid::random().string() + ".tmp");
}

void removeTemporaries(const std::filesystem::path& target) noexcept {
  const std::string prefix = "." + target.filename().string() + ".";
  constexpr std::string_view suffix = ".tmp";
  // A bare file name has an empty parent, which opendir() cannot open.
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // POSIX listing rather than std::filesystem: nothing here may throw.
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    // The length test keeps prefix and suffix from sharing a dot: for target "a", ".a.tmp" matches
    // both ends but has 6 characters, not more than 7, and stays.
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
      ::unlink((folder / name).c_str());
    }
  }
}

}  // namespace platform::files
