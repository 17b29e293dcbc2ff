/*
 * Hands the work to the platform's file helpers, adding the owner-only modes.
 */
#include "Quedra/stores/OwnerOnlyFile.hpp"

#include "platform/core/Files.hpp"

namespace quedra {

void OwnerOnlyFile::createFolder() const { platform::files::createDirectories(folder(), kFolderMode); }

void OwnerOnlyFile::replace(std::string_view data) const {
  createFolder();
  // Must run before the new temporary exists, because the sweep would delete that one too.
  removeTemporaryFiles();
  platform::files::replaceAtomically(url, platform::files::temporaryBeside(url), data, kFileMode);
}

void OwnerOnlyFile::removeTemporaryFiles() const noexcept { platform::files::removeTemporaries(url); }

}  // namespace quedra
