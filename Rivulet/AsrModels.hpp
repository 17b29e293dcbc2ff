// A loaded Parakeet model set: the models of one version, the configuration they were
// loaded with and the vocabulary. Immutable once built; copies share the model objects,
// which may be used by several recognizers at once.
#pragma once

#include <filesystem>
#include <memory>

#include "Rivulet/AsrModelVersion.hpp"
#include "Rivulet/Vocabulary.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct AsrModels {
  std::shared_ptr<platform::Model> encoder;  // null when the preprocessor contains it
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> decoder;
  std::shared_ptr<platform::Model> joint;
  std::shared_ptr<platform::Model> ctcHead;  // only ever present for tdtCtc110m
  platform::ModelConfiguration configuration{};
  Vocabulary vocabulary{};
  AsrModelVersion version = AsrModelVersion::v3;

  bool usesSplitFrontend() const { return version != AsrModelVersion::tdtCtc110m; }

  // The vocabulary file of `version` in `setFolder`: a JSON array of pieces (index = id) or
  // an object from decimal id to piece (other keys skipped). Throws
  // AsrModelsError::modelNotFound when the file is missing, loadingFailed("Vocabulary file
  // has unexpected format") for another shape and loadingFailed("Vocabulary parsing
  // failed") when it cannot be read or parsed.
  static Vocabulary loadVocabulary(const std::filesystem::path& setFolder, AsrModelVersion version);

  // A configuration with the neural-engine compute units and low-precision accumulation.
  static platform::ModelConfiguration defaultConfiguration();
  // cpuOnly when the environment has CI (any value), else cpuAndNeuralEngine; low-precision
  // accumulation as `enableFP16`.
  static platform::ModelConfiguration optimizedConfiguration(bool enableFP16 = true);
};

}  // namespace rivulet
