// Where the CTC keyword models and their tokenizer come from: the seam between vocabulary
// loading and rescoring and the model files. The keyword-spotting side implements it.
#pragma once

#include <filesystem>
#include <memory>

#include "Rivulet/vocabulary/CtcTokenEncoder.hpp"

namespace rivulet {

// The two sizes of CTC keyword model.
enum class CtcModelVariant { ctc110m, ctc06b };

// A loaded CTC keyword model set; defined with the keyword spotter.
struct CtcModels;

class CtcModelStore {
 public:
  virtual ~CtcModelStore() = default;

  // Fetches the variant's model repository into its default folder (kept when present) and
  // returns that folder. Throws the store's errors.
  virtual std::filesystem::path download(CtcModelVariant variant) = 0;
  // Loads the model set, vocabulary included, from a model folder. Throws the store's errors.
  virtual std::shared_ptr<const CtcModels> load(const std::filesystem::path& folder,
                                                CtcModelVariant variant) = 0;
  // The variant's default model folder; nothing is checked on disk.
  virtual std::filesystem::path defaultCacheDirectory(CtcModelVariant variant) const = 0;
  // The tokenizer read from a model folder. Throws when the folder holds none or it is broken.
  virtual std::shared_ptr<const CtcTokenEncoder> loadTokenizer(const std::filesystem::path& folder) = 0;
};

}  // namespace rivulet
