/*
 * Turns a model set's description into files on disk and then into loaded models. download makes
 * the set's folder complete, load asks the hub for the models and afterwards reads the vocabulary
 * from the same folder, and downloadAndLoad runs the two in that order. Both steps pick the
 * encoder through encoderChoice, so the same flag has to reach each of them. Nothing is kept in
 * memory between calls: the folder links them, and its last component must be the repository's
 * folder name, because the hub is given just the parent.
 */
#include "Rivulet/asr/parakeet/ParakeetLanguageModels.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

// The whole key has to be one decimal number that fits 64 bits: "12" gives 12, while "12a" stops
// before the end and gives nothing, as do an empty key and an overflowing one. Leading zeros are
// accepted, so "07" and "7" are the same id.
std::optional<std::int64_t> decimalId(const std::string& key) {
  std::int64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [at, error] = std::from_chars(key.data(), end, id);
  if (key.empty() || error != std::errc() || at != end) return std::nullopt;
  return id;
}

// The encoder is passed in rather than read from the config, so the list holds the one
// encoderChoice picked. The vocabulary is not listed, since it is no model; loadVocabulary reads
// it from the folder.
std::vector<std::string> modelFiles(const ParakeetLanguageModelConfig& config, const std::string& encoder) {
  std::vector<std::string> files{config.preprocessorFile, encoder, config.decoderFile};
  if (config.jointFile) files.push_back(*config.jointFile);
  return files;
}

}  // namespace

// The flag counts only for a set with an int8 encoder. Without a named fp32 file, asking for full
// precision still yields encoderFile.
std::pair<std::string, std::string> ParakeetLanguageModels::encoderChoice(
    const ParakeetLanguageModelConfig& config, bool useInt8Encoder) {
  if (!config.hasInt8Encoder) return {config.encoderFile, "default"};
  if (useInt8Encoder) return {config.encoderFile, "int8"};
  return {config.encoderFp32File.value_or(config.encoderFile), "fp32"};
}

platform::ModelConfiguration ParakeetLanguageModels::defaultConfiguration() {
  return platform::ModelConfiguration{.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine,
                                      .allowLowPrecisionAccumulationOnGPU = true};
}

// Ending the path in the repository's folder name is what lets load and download pass its parent
// to the hub.
std::filesystem::path ParakeetLanguageModels::defaultCacheDirectory(
    const ParakeetLanguageModelConfig& config) {
  return MLModelConfigurationUtils::defaultModelsDirectory(config.repo.folderName());
}

bool ParakeetLanguageModels::modelsExist(const ParakeetLanguageModelConfig& config,
                                         const std::filesystem::path& folder) {
  const auto present = [&](const std::string& file) { return std::filesystem::exists(folder / file); };
  if (!present(config.preprocessorFile) || !present(config.decoderFile) || !present(config.vocabularyFile))
    return false;
  if (config.jointFile && !present(*config.jointFile)) return false;
  // One of the two encoders is enough, so a true result does not tell which of them is there.
  if (config.hasInt8Encoder && config.encoderFp32File)
    return present(config.encoderFile) || present(*config.encoderFp32File);
  return present(config.encoderFile);
}

std::unordered_map<std::int64_t, std::string> ParakeetLanguageModels::loadVocabulary(
    const ParakeetLanguageModelConfig& config, const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / config.vocabularyFile;
  if (!std::filesystem::exists(path)) throw AsrModelsError::modelNotFound("vocab.json", path);
  const std::optional<std::string> text =
      platform::files::readOr(path, [&](const platform::PosixError& error) {
        // Throwing from the handler turns a read failure into the loader's own error type, with
        // the path in its text.
        throw AsrModelsError::loadingFailed("Failed to read " + path.string() + ": " + error.what());
      });
  // A read that yields no text is reported like the missing file above.
  if (!text) throw AsrModelsError::modelNotFound("vocab.json", path);
  const auto unusable = [] {
    return AsrModelsError::loadingFailed("Failed to parse vocab.json - expected array or dictionary format");
  };
  // Whatever comes back here that is neither an array nor an object of strings ends in the throw
  // of the last branch.
  const nlohmann::json json = platform::parseBoundedJson(*text, std::nothrow);
  std::unordered_map<std::int64_t, std::string> vocabulary;
  // One element that is not a string rejects the whole file, because skipping it would hide a gap
  // in the ids. An empty array passes and gives an empty vocabulary. For example ["a", "b"] gives
  // 0 to "a" and 1 to "b".
  if (json.is_array() && std::all_of(json.begin(), json.end(), [](const auto& v) { return v.is_string(); })) {
    for (std::size_t i = 0; i < json.size(); ++i)
      vocabulary[static_cast<std::int64_t>(i)] = json[i].get<std::string>();
  } else if (json.is_object() &&
             std::all_of(json.begin(), json.end(), [](const auto& v) { return v.is_string(); })) {
    // Values were checked above, keys are filtered here: {"0": "a", "x": "b"} gives the single
    // entry 0. If two keys spell the same id, the one visited later wins.
    for (const auto& [key, value] : json.items())
      if (const auto id = decimalId(key)) vocabulary[*id] = value.get<std::string>();
  } else {
    throw unusable();
  }
  AppLogger(config.logCategory)
      .info("Loaded " + config.displayName + " vocabulary with " + std::to_string(vocabulary.size()) +
            " tokens from " + path.string());
  return vocabulary;
}

ParakeetLanguageModels ParakeetLanguageModels::load(
    const ParakeetLanguageModelConfig& config, const std::filesystem::path& folder, bool useInt8Encoder,
    const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  const AppLogger logger(config.logCategory);
  logger.info("Loading " + config.displayName + " models from: " + folder.string());
  // A configuration from the caller replaces the default as a whole; the two are not merged field
  // by field.
  const platform::ModelConfiguration chosen = configuration.value_or(defaultConfiguration());
  const auto [encoderFile, encoderWord] = encoderChoice(config, useInt8Encoder);
  // The result is keyed by file name, so the lookups below must use the very names requested here.
  auto loaded =
      ModelHub::loadModels(config.repo, modelFiles(config, encoderFile), folder.parent_path(),
                           chosen.computeUnits, std::nullopt, DownloadConfig::defaults(), progressHandler);
  // Looks up without inserting, so an absent file becomes a null pointer that the checks below can
  // report.
  const auto take = [&](const std::string& file) -> std::shared_ptr<platform::Model> {
    const auto found = loaded.find(file);
    return found == loaded.end() ? nullptr : found->second;
  };
  ParakeetLanguageModels models;
  models.preprocessor = take(config.preprocessorFile);
  models.encoder = take(encoderFile);
  models.decoder = take(config.decoderFile);
  if (!models.preprocessor || !models.encoder || !models.decoder)
    throw AsrModelsError::loadingFailed("Failed to load " + config.displayName +
                                        " models (preprocessor, encoder, or decoder missing)");
  // A null joint is legal only for a set that names no joint file; a named one that is absent
  // fails the load.
  if (config.jointFile) {
    models.joint = take(*config.jointFile);
    if (!models.joint)
      throw AsrModelsError::loadingFailed("Failed to load " + config.displayName + " joint model");
  }
  logger.info("Loaded preprocessor, encoder (" + encoderWord + "), decoder" +
              (models.joint ? ", and joint" : ""));
  models.configuration = chosen;
  // Read after the hub call, because before it the folder may not yet be filled. A vocabulary
  // error therefore discards the models already loaded.
  models.vocabulary = loadVocabulary(config, folder);
  models.blankId = config.blankId;
  logger.info("Successfully loaded " + config.displayName + " models with " +
              std::to_string(models.vocabulary.size()) + " tokens");
  return models;
}

std::filesystem::path ParakeetLanguageModels::download(const ParakeetLanguageModelConfig& config,
                                                       const std::optional<std::filesystem::path>& folder,
                                                       bool useInt8Encoder, bool downloadBothEncoders,
                                                       bool force, const ProgressHandler& progressHandler) {
  const AppLogger logger(config.logCategory);
  const std::filesystem::path target = folder.value_or(defaultCacheDirectory(config));
  logger.info("Preparing " + config.displayName + " models at: " + target.string());
  // A forced download skips the presence check and removes the entire folder, including files that
  // do not belong to the set.
  if (force) {
    if (std::filesystem::exists(target)) std::filesystem::remove_all(target);  // a failure is thrown
  } else if (modelsExist(config, target)) {
    logger.info(config.displayName + " models already present at: " + target.string());
    return target;
  }
  const auto [encoderFile, encoderWord] = encoderChoice(config, useInt8Encoder);
  std::vector<std::string> files{config.preprocessorFile, config.decoderFile, encoderFile};
  // Adds whichever encoder was not chosen: with the int8 file picked above this is the fp32 one,
  // and the other way round.
  if (config.hasInt8Encoder && downloadBothEncoders && config.encoderFp32File)
    files.push_back(encoderFile == config.encoderFile ? *config.encoderFp32File : config.encoderFile);
  if (config.jointFile) files.push_back(*config.jointFile);
  // The returned models are dropped, as this call is made for the files it leaves in the folder.
  ModelHub::loadModels(config.repo, files, target.parent_path(), platform::ComputeUnits::cpuAndNeuralEngine,
                       std::nullopt, DownloadConfig::defaults(), progressHandler);
  logger.info("Successfully downloaded " + config.displayName + " models");
  return target;
}

ParakeetLanguageModels ParakeetLanguageModels::downloadAndLoad(
    const ParakeetLanguageModelConfig& config, const std::optional<std::filesystem::path>& folder,
    bool useInt8Encoder, const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  // Neither the second encoder nor a forced refresh is requested, so a folder that is already
  // complete goes straight to load. The progress handler is given to both steps and may see two
  // runs.
  const std::filesystem::path target =
      download(config, folder, useInt8Encoder, false, false, progressHandler);
  return load(config, target, useInt8Encoder, configuration, progressHandler);
}

}  // namespace rivulet
