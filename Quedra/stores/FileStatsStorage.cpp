/*
 * Reads and replaces the statistics file through OwnerOnlyFile and the platform's file helpers,
 * and can move a file out of the way under a new name.
 */
#include "Quedra/stores/FileStatsStorage.hpp"

#include "Quedra/stores/OwnerOnlyFile.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

std::filesystem::path FileStatsStorage::productionURL() {
  return platform::paths::applicationSupport() / "Quedra" / "stats.json";
}

std::optional<std::string> FileStatsStorage::load() {
  OwnerOnlyFile{url_}.removeTemporaryFiles();
  return platform::files::read(url_);
}

void FileStatsStorage::replace(std::string_view data) { OwnerOnlyFile{url_}.replace(data); }

std::optional<std::filesystem::path> FileStatsStorage::setAside() {
  auto aside = url_;
  // The random part matters because a rename onto an existing file would replace it, losing an
  // earlier copy.
  aside += ".damaged-" + platform::Uuid::random().string();
  std::error_code error;
  std::filesystem::rename(url_, aside, error);
  if (error) return std::nullopt;
  return aside;
}

}  // namespace quedra
