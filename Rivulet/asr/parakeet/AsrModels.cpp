#include "Rivulet/asr/parakeet/AsrModels.hpp"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/asr/parakeet/AsrModelsLoader.hpp"
#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

const AppLogger& modelsLogger() {
  static const AppLogger logger("AsrModels");
  return logger;
}

std::optional<std::int64_t> parseId(const std::string& key) {
  std::int64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [pointer, error] = std::from_chars(key.data(), end, id);
  if (error != std::errc() || pointer != end || key.empty()) return std::nullopt;
  return id;
}

Vocabulary vocabularyFrom(const nlohmann::json& document) {
  Vocabulary vocabulary;
  if (document.is_array() &&
      std::all_of(document.begin(), document.end(), [](const auto& v) { return v.is_string(); })) {
    for (std::size_t i = 0; i < document.size(); ++i)
      vocabulary[static_cast<std::int64_t>(i)] = document[i].get<std::string>();
    return vocabulary;
  }
  if (document.is_object() &&
      std::all_of(document.begin(), document.end(), [](const auto& v) { return v.is_string(); })) {
    for (const auto& [key, value] : document.items()) {
      if (const auto id = parseId(key)) vocabulary[*id] = value.get<std::string>();
    }
    return vocabulary;
  }
  throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
}

}  // namespace

Vocabulary AsrModels::loadVocabulary(const std::filesystem::path& setFolder, AsrModelVersion version) {
  const std::string fileName = asr_model_version::vocabularyFile(version);
  const std::filesystem::path path = setFolder / fileName;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    modelsLogger().warning("Vocabulary file not found at " + path.string() +
                           ". Please ensure the vocab file is downloaded with the models.");
    throw AsrModelsError::modelNotFound(fileName, path);
  }
  try {
    const std::optional<std::string> contents = platform::files::read(path);
    if (!contents) throw std::runtime_error("The file could not be read.");
    Vocabulary vocabulary = vocabularyFrom(nlohmann::json::parse(*contents));
    modelsLogger().info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                        path.string());
    return vocabulary;
  } catch (const AsrModelsError&) {
    throw;
  } catch (const std::exception& failure) {
    modelsLogger().error("Failed to load or parse vocabulary file at " + path.string() + ": " +
                         failure.what());
    throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
  }
}

const ModelNameSet& AsrModels::requiredModelNames() { return ModelNames::ASR::requiredModels(); }

platform::ModelConfiguration AsrModels::defaultConfiguration() {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

platform::ModelConfiguration AsrModels::optimizedConfiguration(bool enableFP16) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = std::getenv("CI") != nullptr ? platform::ComputeUnits::cpuOnly
                                                            : platform::ComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = enableFP16;
  return configuration;
}

std::filesystem::path AsrModels::setFolder(const std::filesystem::path& directory, AsrModelVersion version) {
  return AsrModelsStorage::setFolder(directory, version);
}

std::filesystem::path AsrModels::defaultCacheDirectory(AsrModelVersion version) {
  return AsrModelsStorage::defaultCacheDirectory(version);
}

bool AsrModels::modelsExist(const std::filesystem::path& directory, AsrModelVersion version,
                            ParakeetEncoderPrecision precision) {
  return AsrModelsStorage::modelsExist(directory, version, precision);
}

bool AsrModels::modelsExist(const std::filesystem::path& directory) {
  return AsrModelsStorage::modelsExist(directory);
}

bool AsrModels::isModelValid(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  return AsrModelsStorage::isModelValid(version, precision);
}

std::filesystem::path AsrModels::download(const std::optional<std::filesystem::path>& directory, bool force,
                                          AsrModelVersion version, ParakeetEncoderPrecision precision,
                                          const ProgressHandler& progress, std::stop_token stop,
                                          AsrModelsHub& hub) {
  return AsrModelsLoader::download(directory, force, version, precision, progress, std::move(stop), hub);
}

AsrModels AsrModels::load(const std::filesystem::path& directory,
                          const std::optional<platform::ModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision precision,
                          const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                          const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub) {
  return AsrModelsLoader::load(directory, configuration, version, precision, encoderComputeUnits, progress,
                               std::move(stop), hub);
}

AsrModels AsrModels::loadFromCache(const std::optional<platform::ModelConfiguration>& configuration,
                                   AsrModelVersion version,
                                   const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                   const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub) {
  return AsrModelsLoader::loadFromCache(configuration, version, encoderComputeUnits, progress,
                                        std::move(stop), hub);
}

AsrModels AsrModels::loadWithAutoRecovery(const std::optional<std::filesystem::path>& directory,
                                          const std::optional<platform::ModelConfiguration>& configuration,
                                          const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                          const ProgressHandler& progress, std::stop_token stop,
                                          AsrModelsHub& hub) {
  return AsrModelsLoader::loadWithAutoRecovery(directory, configuration, encoderComputeUnits, progress,
                                               std::move(stop), hub);
}

AsrModels AsrModels::downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                     const std::optional<platform::ModelConfiguration>& configuration,
                                     AsrModelVersion version, ParakeetEncoderPrecision precision,
                                     const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                     const ProgressHandler& progress, std::stop_token stop,
                                     AsrModelsHub& hub) {
  return AsrModelsLoader::downloadAndLoad(directory, configuration, version, precision, encoderComputeUnits,
                                          progress, std::move(stop), hub);
}

void AsrModels::ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision precision,
                                           const std::filesystem::path& targetDirectory, std::stop_token stop,
                                           AsrModelsHub& hub) {
  AsrModelsStorage::ensureVocabularyDownloaded(version, precision, targetDirectory, std::move(stop), hub);
}

}  // namespace rivulet
