// One file of the application kept private to the user and replaced whole and atomically,
// so that a crash, a full disk or a power loss leaves either the old or the new contents.
//
// A plain value: it holds no descriptor and no state between calls. Thread-compatible, but
// each file must have one writer at a time: every replacement sweeps away any temporary of
// the same file, including one that another writer is still filling.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quedra {

struct OwnerOnlyFile {
  // Mode of every folder `createFolder` creates, and of the file after a replacement.
  static constexpr unsigned kFolderMode = 0700;
  static constexpr unsigned kFileMode = 0600;

  std::filesystem::path url;

  std::filesystem::path folder() const { return url.parent_path(); }
  std::string fileName() const { return url.filename().string(); }

  // Creates the folder and every missing folder above it, each with mode 0700; existing
  // folders keep their mode. Throws platform::PosixError when a folder cannot be created.
  void createFolder() const;

  // Makes the file hold exactly `data` with mode 0600: writes ".<name>.<UUID>.tmp" beside
  // it, flushes it to the device, renames it over the file and flushes the folder.
  // Throws platform::PosixError when the replacement did not happen; the file then keeps
  // its previous contents and mode (or stays absent) and this call's temporary is gone.
  void replace(std::string_view data) const;

  // Deletes the temporaries an interrupted replacement of this file left behind (".<name>."
  // ... ".tmp"). Never throws; a folder that cannot be listed is left alone.
  void removeTemporaryFiles() const noexcept;
};

}  // namespace quedra
