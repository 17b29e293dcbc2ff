#include "Quedra/stores/FileHistoryStorage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Quedra/stores/OwnerOnlyFile.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {
namespace {

// Closes on every path out; a failing close after an append changes nothing for us.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

void createEmptyFileIfMissing(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return;
  Descriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OwnerOnlyFile::kFileMode));
  if (created.get() < 0) {
    if (errno == EEXIST) return;  // someone made it meanwhile; append to it
    throw platform::PosixError::fromErrno("open", path);
  }
  ::fchmod(created.get(), OwnerOnlyFile::kFileMode);  // the umask must not narrow it
}

void writeAll(int descriptor, std::string_view data, const std::filesystem::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw platform::PosixError::fromErrno("write", path);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::filesystem::path FileHistoryStorage::productionURL() {
  return platform::paths::applicationSupport() / "Quedra" / "history.jsonl";
}

std::optional<std::string> FileHistoryStorage::load() {
  OwnerOnlyFile{url_}.removeTemporaryFiles();
  return platform::files::read(url_);
}

void FileHistoryStorage::append(std::string_view record) {
  OwnerOnlyFile{url_}.createFolder();
  createEmptyFileIfMissing(url_);

  Descriptor file(::open(url_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (file.get() < 0) throw platform::PosixError::fromErrno("open", url_);
  const off_t end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0) throw platform::PosixError::fromErrno("lseek", url_);

  std::string payload;
  if (end > 0) {
    char last = 0;
    const ssize_t count = ::pread(file.get(), &last, 1, end - 1);
    if (count < 0) throw platform::PosixError::fromErrno("read", url_);
    if (count == 0 || last != '\n') payload += '\n';  // close a line torn by an earlier append
  }
  payload.append(record);
  payload += '\n';
  try {
    writeAll(file.get(), payload, url_);
  } catch (const platform::PosixError&) {
    // A full disk may take part of the line: cut it off, so the file is as it was.
    while (::ftruncate(file.get(), end) != 0 && errno == EINTR) {
    }
    throw;
  }
}

void FileHistoryStorage::replace(std::string_view data) { OwnerOnlyFile{url_}.replace(data); }

}  // namespace quedra
