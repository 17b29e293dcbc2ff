/*
 * Implements the store interface by forwarding each call to the static functions of CtcModels and
 * CtcTokenizer.
 */
#include "Rivulet/vocabulary/spotting/CtcModelFolderStore.hpp"

#include "Rivulet/vocabulary/spotting/CtcModels.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"

namespace rivulet {

// With no directory given, the files go to the folder that defaultCacheDirectory names for the
// variant.
std::filesystem::path CtcModelFolderStore::download(CtcModelVariant variant) {
  return CtcModels::download(std::nullopt, variant, false);
}

std::shared_ptr<const CtcModels> CtcModelFolderStore::load(const std::filesystem::path& folder,
                                                           CtcModelVariant variant) {
  // The loaded set is wrapped as a shared const object, so its holders use one copy.
  return std::make_shared<const CtcModels>(CtcModels::load(folder, variant));
}

std::filesystem::path CtcModelFolderStore::defaultCacheDirectory(CtcModelVariant variant) const {
  return CtcModels::defaultCacheDirectory(variant);
}

std::shared_ptr<const CtcTokenEncoder> CtcModelFolderStore::loadTokenizer(
    const std::filesystem::path& folder) {
  return CtcTokenizer::load(folder);
}

}  // namespace rivulet
