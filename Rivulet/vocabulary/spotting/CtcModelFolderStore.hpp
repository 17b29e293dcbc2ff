// The CTC model store of the package's models folder: downloads and loads CtcModels and
// reads the CTC tokenizer from a model folder. Keeps no state; thread-safe.
#pragma once

#include "Rivulet/vocabulary/CtcModelStore.hpp"

namespace rivulet {

class CtcModelFolderStore : public CtcModelStore {
 public:
  // CtcModels::download without force into the variant's default folder.
  std::filesystem::path download(CtcModelVariant variant) override;
  // CtcModels::load from the folder.
  std::shared_ptr<const CtcModels> load(const std::filesystem::path& folder,
                                        CtcModelVariant variant) override;
  std::filesystem::path defaultCacheDirectory(CtcModelVariant variant) const override;
  // CtcTokenizer::load from the folder.
  std::shared_ptr<const CtcTokenEncoder> loadTokenizer(const std::filesystem::path& folder) override;
};

}  // namespace rivulet
