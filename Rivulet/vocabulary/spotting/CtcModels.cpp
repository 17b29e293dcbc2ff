/*
 * Finds, fetches and loads the two models and the vocabulary that make up a CTC keyword model set.
 * download makes sure a folder holds the set, load goes through the hub, and loadDirect opens the
 * folder itself and compiles a model when a plain load fails. Both loading paths use
 * defaultConfiguration and end in readVocabulary, so a set is returned only once its models and
 * its vocabulary are in place.
 */
#include "Rivulet/vocabulary/spotting/CtcModels.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/vocabulary/spotting/CtcModelVariantInfo.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet {
namespace {

// A vocabulary is one flat object, so this nesting limit leaves ample room.
constexpr int kMaxJsonDepth = 16;

const AppLogger& ctcModelsLogger() {
  static const AppLogger instance("CtcModels");
  return instance;
}

// The error_code overload reports file-system errors without throwing, which modelsExist relies
// on.
bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> tokenIdOf(const std::string& key) {
  std::string_view digits = key;
  // from_chars accepts a leading minus but not a plus, so the plus is removed by hand. Without the
  // second check "+-5" would then be read as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Requiring the parse to reach the end rejects "12a", and the error code rejects numbers too
  // large for 64 bits.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::shared_ptr<platform::Model> loadDirectModel(const std::filesystem::path& directory,
                                                 std::string_view file, const std::string& name,
                                                 const platform::ModelConfiguration& configuration) {
  const std::filesystem::path path = directory / std::string(file);
  // Checking first lets a missing model be reported by name instead of as a load failure followed
  // by a pointless compilation.
  if (!pathExists(path)) throw AsrModelsError::modelNotFound(name, path);
  std::shared_ptr<platform::Model> model;
  // Any standard exception from the first load leads to the compile attempt; errors from compiling
  // or from the second load reach the caller.
  try {
    model = platform::Model::load(path, configuration);
  } catch (const std::exception&) {
    ctcModelsLogger().info("Direct load failed, attempting compilation...");
    // The loaded model lives in memory; the compiled copy is not kept.
    const platform::TemporaryCompiledModel compiled(path);
    return platform::Model::load(compiled.path(), configuration);
  }
  ctcModelsLogger().info("Loaded " + name + " directly from: " + path.string());
  return model;
}

}  // namespace

std::filesystem::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
  return ctcModelDefaultDirectory(variant);
}

// load passes only the compute units on to the hub, while loadDirect uses the whole configuration.
// Both keep it in the returned set.
platform::ModelConfiguration CtcModels::defaultConfiguration() {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

// Only presence is tested, not content. A folder with one piece missing counts as absent, which
// sends download to the hub.
bool CtcModels::modelsExist(const std::filesystem::path& directory) {
  for (const std::string& name : ModelNames::CTC::requiredModels())
    if (!pathExists(directory / name)) return false;
  return pathExists(directory / std::string(ModelNames::CTC::vocabularyPath));
}

std::filesystem::path CtcModels::download(const std::optional<std::filesystem::path>& directory,
                                          CtcModelVariant variant, bool force) {
  const std::filesystem::path target = directory ? *directory : defaultCacheDirectory(variant);
  ctcModelsLogger().info("Preparing CTC models (" + std::string(ctcModelVariantDisplayName(variant)) +
                         ") at: " + target.string());
  // The presence check belongs to the unforced path alone; a forced call deletes the folder and
  // always goes on to the hub.
  if (force) {
    if (pathExists(target)) std::filesystem::remove_all(target);
  } else if (modelsExist(target)) {
    ctcModelsLogger().info("CTC models already present at: " + target.string());
    return target;
  }
  for (const std::string_view name :
       {ModelNames::CTC::melSpectrogramPath, ModelNames::CTC::audioEncoderPath}) {
    // The loaded models are dropped at once, as only the folder is returned; load obtains its own.
    ModelHub::loadModels(ctcModelVariantRepo(variant), {std::string(name)}, target.parent_path(),
                         platform::ComputeUnits::cpuAndNeuralEngine, std::nullopt, DownloadConfig::defaults(),
                         {});
  }
  ctcModelsLogger().info("Successfully downloaded CTC models (" +
                         std::string(ctcModelVariantDisplayName(variant)) + ")");
  return target;
}

// The hub works in the parent folder while the vocabulary is read from `directory` itself, so
// `directory` must carry the name the hub gives the variant's folder.
CtcModels CtcModels::load(const std::filesystem::path& directory, CtcModelVariant variant) {
  ctcModelsLogger().info("Loading CTC models (" + std::string(ctcModelVariantDisplayName(variant)) +
                         ") from: " + directory.string());
  const platform::ModelConfiguration configuration = defaultConfiguration();
  const std::string melName(ModelNames::CTC::melSpectrogramPath);
  const std::string encoderName(ModelNames::CTC::audioEncoderPath);
  auto models =
      ModelHub::loadModels(ctcModelVariantRepo(variant), {melName, encoderName}, directory.parent_path(),
                           configuration.computeUnits, std::nullopt, DownloadConfig::defaults(), {});
  const auto mel = models.find(melName);
  const auto encoder = models.find(encoderName);
  // An absent entry and a null model are treated alike, so a returned set holds two non-null
  // models.
  if (mel == models.end() || !mel->second || encoder == models.end() || !encoder->second)
    throw AsrModelsError::loadingFailed("Failed to load CTC MelSpectrogram or AudioEncoder models");
  // The values are matched to the fields by position, so this list must follow the declaration
  // order in CtcModels.
  CtcModels set{mel->second, encoder->second, configuration, readVocabulary(directory), variant, directory};
  ctcModelsLogger().info("Successfully loaded CTC models (" +
                         std::string(ctcModelVariantDisplayName(variant)) + ") and vocabulary");
  return set;
}

CtcModels CtcModels::downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                     CtcModelVariant variant) {
  // The path download returns is passed on, so a missing directory is resolved to the default just
  // once.
  return load(download(directory, variant, false), variant);
}

// The variant is only recorded in the set here; it does not affect which files are opened.
CtcModels CtcModels::loadDirect(const std::filesystem::path& directory, CtcModelVariant variant) {
  ctcModelsLogger().info("Loading CTC models directly from: " + directory.string());
  const platform::ModelConfiguration configuration = defaultConfiguration();
  auto mel = loadDirectModel(directory, ModelNames::CTC::melSpectrogramPath,
                             std::string(ModelNames::CTC::melSpectrogram), configuration);
  auto encoder = loadDirectModel(directory, ModelNames::CTC::audioEncoderPath,
                                 std::string(ModelNames::CTC::audioEncoder), configuration);
  ctcModelsLogger().info("CTC models loaded with computeUnits: " +
                         platform::computeUnitsInUseName(configuration.computeUnits));
  CtcModels set{std::move(mel), std::move(encoder), configuration, readVocabulary(directory),
                variant,        directory};
  ctcModelsLogger().info("Successfully loaded CTC models directly (" + std::to_string(set.vocabulary.size()) +
                         " vocab tokens)");
  return set;
}

std::map<std::int64_t, std::string> CtcModels::readVocabulary(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / std::string(ModelNames::CTC::vocabularyPath);
  std::optional<std::string> bytes;
  // An exception means the file could not be read, while an empty optional is reported as a
  // missing file, so callers can tell the two apart.
  try {
    bytes = platform::files::read(file);
  } catch (const std::exception& error) {
    throw AsrModelsError::loadingFailed("Cannot read " + file.string() + ": " + error.what());
  }
  if (!bytes) throw AsrModelsError::modelNotFound(std::string(ModelNames::CTC::vocabularyPath), file);
  nlohmann::json root;
  try {
    root = platform::parseBoundedJson(*bytes, kMaxJsonDepth);
  } catch (const std::exception& error) {
    throw AsrModelsError::loadingFailed(file.string() + " is not JSON: " + error.what());
  }
  const auto malformed = [&](const std::string& why) {
    return AsrModelsError::loadingFailed(file.string() + " " + why);
  };
  if (!root.is_object()) throw malformed("is not an object from token id to piece");
  std::map<std::int64_t, std::string> vocabulary;
  for (const auto& [key, value] : root.items()) {
    // The value is checked before the key, so a piece that is not text fails the load even under a
    // key that would be skipped.
    if (!value.is_string()) throw malformed("has a piece that is not text under \"" + key + "\"");
    // Keys such as "7" and "+7" name the same id and share one entry, the later one replacing the
    // earlier. Since blankId is the entry count, skipped keys do not move it: ids 0 to 1023 put
    // the blank at 1024.
    if (const auto id = tokenIdOf(key)) vocabulary[*id] = value.get<std::string>();
  }
  if (vocabulary.empty()) throw malformed("holds no token");
  ctcModelsLogger().info("Loaded CTC vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                         file.string());
  return vocabulary;
}

}  // namespace rivulet
