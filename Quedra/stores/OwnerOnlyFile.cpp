#include "Quedra/stores/OwnerOnlyFile.hpp"

#include <dirent.h>
#include <unistd.h>

#include <memory>

#include "platform/core/Files.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

void OwnerOnlyFile::createFolder() const { platform::files::createDirectories(folder(), kFolderMode); }

void OwnerOnlyFile::replace(std::string_view data) const {
  createFolder();
  removeTemporaryFiles();
  const auto temporary = folder() / ("." + fileName() + "." + platform::Uuid::random().string() + ".tmp");
  platform::files::replaceAtomically(url, temporary, data, kFileMode);
}

void OwnerOnlyFile::removeTemporaryFiles() const noexcept {
  const std::string prefix = "." + fileName() + ".";
  constexpr std::string_view suffix = ".tmp";
  const auto folderPath = folder();
  // POSIX listing rather than std::filesystem: nothing here may throw.
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folderPath.c_str()), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && name.ends_with(suffix)) {
      ::unlink((folderPath / name).c_str());
    }
  }
}

}  // namespace quedra
