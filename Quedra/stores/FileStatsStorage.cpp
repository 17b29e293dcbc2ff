#include "Quedra/stores/FileStatsStorage.hpp"

#include "Quedra/stores/OwnerOnlyFile.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {

std::filesystem::path FileStatsStorage::productionURL() {
  return platform::paths::applicationSupport() / "Quedra" / "stats.json";
}

std::optional<std::string> FileStatsStorage::load() {
  OwnerOnlyFile{url_}.removeTemporaryFiles();
  return platform::files::read(url_);
}

void FileStatsStorage::replace(std::string_view data) { OwnerOnlyFile{url_}.replace(data); }

}  // namespace quedra
