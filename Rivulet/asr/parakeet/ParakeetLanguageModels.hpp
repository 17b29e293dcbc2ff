// A Parakeet model set of one language or model family (preprocessor, encoder, decoder, an
// optional joint, the vocabulary and the blank id), fetched and loaded through the model
// hub with its recovery from a damaged cache. What differs between sets comes from a
// ParakeetLanguageModelConfig the caller supplies. The loaded set is an immutable value;
// its models are shared references.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct ParakeetLanguageModelConfig {
  std::int64_t blankId = 0;
  Repo repo;
  std::string displayName;  // the set's name in log lines and errors
  std::string logCategory;
  std::string preprocessorFile;
  std::string encoderFile;  // the int8 encoder when hasInt8Encoder
  std::string decoderFile;
  std::string vocabularyFile;
  std::optional<std::string> jointFile{};
  bool hasInt8Encoder = false;  // encoderFile is int8 and encoderFp32File full precision
  std::optional<std::string> encoderFp32File{};
};

struct ParakeetLanguageModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  std::shared_ptr<platform::Model> decoder;
  std::shared_ptr<platform::Model> joint;  // null without a joint file
  platform::ModelConfiguration configuration;
  std::unordered_map<std::int64_t, std::string> vocabulary;
  std::int64_t blankId = 0;

  // Loads the set kept in `folder` (the models folder joined with the repository's folder
  // name), downloading what is missing. Throws the hub's errors (after its one recovery),
  // AsrModelsError(loadingFailed) when a model is missing from the result, and the
  // vocabulary's errors.
  static ParakeetLanguageModels load(const ParakeetLanguageModelConfig& config,
                                     const std::filesystem::path& folder, bool useInt8Encoder,
                                     const std::optional<platform::ModelConfiguration>& configuration,
                                     const ProgressHandler& progressHandler);
  // Makes the set present in `folder` (default: defaultCacheDirectory) and returns it;
  // `force` deletes it first. Throws the hub's errors and a failed deletion.
  static std::filesystem::path download(const ParakeetLanguageModelConfig& config,
                                        const std::optional<std::filesystem::path>& folder,
                                        bool useInt8Encoder, bool downloadBothEncoders, bool force,
                                        const ProgressHandler& progressHandler);
  static ParakeetLanguageModels downloadAndLoad(
      const ParakeetLanguageModelConfig& config, const std::optional<std::filesystem::path>& folder,
      bool useInt8Encoder, const std::optional<platform::ModelConfiguration>& configuration,
      const ProgressHandler& progressHandler);
  // Every file of the set is in `folder`; either encoder will do when the set has two.
  static bool modelsExist(const ParakeetLanguageModelConfig& config, const std::filesystem::path& folder);
  static std::filesystem::path defaultCacheDirectory(const ParakeetLanguageModelConfig& config);
  static platform::ModelConfiguration defaultConfiguration();

  // The encoder file and its word in the load log ("default", "int8" or "fp32").
  static std::pair<std::string, std::string> encoderChoice(const ParakeetLanguageModelConfig& config,
                                                           bool useInt8Encoder);
  // The vocabulary file in `folder`: a JSON array of pieces indexed by id, or an object of
  // decimal ids to pieces (other keys skipped). Throws AsrModelsError(modelNotFound) for a
  // missing file and AsrModelsError(loadingFailed) for any other layout.
  static std::unordered_map<std::int64_t, std::string> loadVocabulary(
      const ParakeetLanguageModelConfig& config, const std::filesystem::path& folder);
};

}  // namespace rivulet
