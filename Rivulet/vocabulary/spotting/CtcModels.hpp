// A CTC keyword model set: the mel-spectrogram model, the audio encoder with its CTC head,
// the id-to-piece vocabulary of "vocab.json" and the variant, with where such a set lives,
// its download and its loading. A set is immutable once loaded and shared between threads;
// the operations keep no state between calls.
//
// A model folder holds "MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "vocab.json" (an
// object from decimal token id to piece) and "tokenizer.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/vocabulary/CtcModelStore.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct CtcModels {
  std::shared_ptr<platform::Model> melSpectrogram;
  std::shared_ptr<platform::Model> encoder;
  platform::ModelConfiguration configuration;
  std::map<std::int64_t, std::string> vocabulary;  // token id to piece; the blank follows the last id
  CtcModelVariant variant = CtcModelVariant::ctc110m;
  // The folder the set was loaded from; its tokenizer belongs to these models.
  std::filesystem::path directory;

  // The variant's folder in the package's models folder.
  static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
  // Neural-engine compute units, low-precision accumulation allowed.
  static platform::ModelConfiguration defaultConfiguration();
  // Whether both compiled models and "vocab.json" exist in `directory` (the tokenizer is not
  // looked for). Never throws.
  static bool modelsExist(const std::filesystem::path& directory);

  // Fetches the variant's repository into `directory` (default: its default folder, whose
  // name the given one must share, as the hub works in the parent), one model at a time;
  // returns the folder. Without `force` a folder that already holds the set is returned as
  // it is, without the hub; with it the folder is deleted first. Throws the hub's errors.
  static std::filesystem::path download(const std::optional<std::filesystem::path>& directory,
                                        CtcModelVariant variant, bool force = false);
  // Loads the set from the variant's folder through the hub (which fetches what is missing)
  // and reads the vocabulary. Throws the hub's errors, AsrModelsError::loadingFailed when a
  // model is missing from the hub's answer, and the vocabulary's errors.
  static CtcModels load(const std::filesystem::path& directory, CtcModelVariant variant);
  // download without force, then load.
  static CtcModels downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                   CtcModelVariant variant);
  // Loads the set from a folder of any name without the hub. A model that fails to load is
  // compiled afresh from its folder and loaded from the compiled copy. Throws
  // AsrModelsError::modelNotFound ("MelSpectrogram" or "AudioEncoder") for a missing model,
  // the model loader's and compiler's errors, and the vocabulary's errors.
  static CtcModels loadDirect(const std::filesystem::path& directory, CtcModelVariant variant);

  // The pieces of `directory`/vocab.json. Keys that are not decimal integers (an optional
  // sign allowed) are skipped. Throws AsrModelsError::modelNotFound when the file is missing
  // and AsrModelsError::loadingFailed when it cannot be read, is not JSON, is not an object of
  // strings or holds no token: an empty vocabulary would put the blank at id 0.
  static std::map<std::int64_t, std::string> readVocabulary(const std::filesystem::path& directory);

  // The blank's index on the encoder's class axis: one past the vocabulary.
  std::int64_t blankId() const { return static_cast<std::int64_t>(vocabulary.size()); }
};

}  // namespace rivulet
