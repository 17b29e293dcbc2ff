/*
 * Locates a family's model folder and delegates its download. fetch() gathers the repository,
 * texts, completeness check and variant into one description, which both download() and the
 * header's downloadAndLoad() run, so the two paths share the same rules.
 */
#include "Rivulet/asr/FamilyModelFolder.hpp"

#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

std::filesystem::path FamilyModelFolder::modelsRootDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

std::filesystem::path FamilyModelFolder::folderOf(Repo repo) {
  return modelsRootDirectory() / repo.folderName();
}

bool FamilyModelFolder::holdsSet(const std::filesystem::path& folder) const {
  return ModelCache::incompleteFiles(folder, requiredFiles).empty();
}

// The check captures a copy of this object, not a pointer, so it stays valid after a temporary
// FamilyModelFolder is destroyed.
ModelFolderDownload FamilyModelFolder::fetch() const {
  return {.repo = repo,
          .texts = ModelFolderDownload::Texts::standard(family, true),
          .isComplete = [*this](const std::filesystem::path& folder) { return holdsSet(folder); },
          .variant = variant};
}

std::filesystem::path FamilyModelFolder::download(bool force, const ProgressHandler& progressHandler,
                                                  const AppLogger& logger, std::stop_token stop) const {
  return fetch().run(force, progressHandler, logger, std::move(stop));
}

}  // namespace rivulet
