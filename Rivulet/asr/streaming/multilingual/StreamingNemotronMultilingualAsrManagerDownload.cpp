// The multilingual model's variants in the model cache: one folder per language group and
// chunk length, downloaded from the hub without model packages.
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

const AppLogger& downloadLogger() { return AppLogger::shared("NemotronMultilingualStreaming"); }

void fetch(const std::string& subdirectory, const fs::path& destination,
           const ProgressHandler& progressHandler) {
  ModelHub::downloadSubdirectory(
      Repo::nemotronMultilingual, subdirectory, destination, DownloadConfig::defaults(), progressHandler,
      [](const std::string& path) { return path.find(".mlpackage") != std::string::npos; });
}

}  // namespace

std::string StreamingNemotronMultilingualAsrManager::languageDirectory(const std::string& code) {
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* prefix : {"en", "es", "fr", "it", "pt", "de"})
    if (lower.rfind(prefix, 0) == 0) return "latin";
  return "multilingual";
}

bool StreamingNemotronMultilingualAsrManager::tokenizerHasCorruptBlankEntry(
    const fs::path& tokenizerPath, const fs::path& metadataPath) noexcept {
  try {
    const NemotronMultilingualStreamingConfig config =
        NemotronMultilingualStreamingConfig::fromFile(metadataPath);
    const std::optional<std::string> text = platform::files::read(tokenizerPath);
    if (!text) return false;
    const nlohmann::json json = platform::parseBoundedJson(*text, std::nothrow);
    if (!json.is_object()) return false;
    for (const auto& [key, value] : json.items())
      if (!value.is_string()) return false;
    for (const auto& [key, value] : json.items()) {
      if (value.get<std::string>() != "<blank>") continue;
      const std::optional<std::int64_t> id = Tokenizer::parseId(key);
      if (id && *id != config.blankIdx) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

fs::path StreamingNemotronMultilingualAsrManager::downloadVariant(const std::string& languageCode,
                                                                  std::int64_t chunkMs,
                                                                  const std::optional<fs::path>& modelsRoot,
                                                                  const ProgressHandler& progressHandler) {
  const AppLogger& logger = downloadLogger();
  const std::string subdirectory = languageDirectory(languageCode) + "/" + std::to_string(chunkMs) + "ms";
  const fs::path destination =
      modelsRoot.value_or(MLModelConfigurationUtils::defaultModelsDirectory()) / "nemotron-multilingual";
  const fs::path variant = destination / subdirectory;
  const fs::path tokenizer = variant / "tokenizer.json";
  // Only a download that ran to its end leaves the marker: a folder with some of the files
  // (an interrupted download) is completed, never taken as cached.
  if (fs::exists(variant / "metadata.json") && fs::exists(variant / kCompleteMarker)) {
    if (!tokenizerHasCorruptBlankEntry(tokenizer, variant / "metadata.json")) {
      logger.info("Using cached multilingual variant at " + variant.string());
      return variant;
    }
    logger.warning("Cached tokenizer.json at " + tokenizer.string() +
                   " has a corrupt duplicate '<blank>' entry \xE2\x80\x94 re-downloading the fixed file");
    fs::path backup = tokenizer;
    backup += ".corrupt";
    std::error_code ignored;
    fs::remove(backup, ignored);
    fs::rename(tokenizer, backup);
    try {
      fetch(subdirectory, destination, progressHandler);
    } catch (const std::exception& error) {
      fs::rename(backup, tokenizer, ignored);
      logger.warning(std::string("Could not re-download tokenizer.json (") + error.what() +
                     "); keeping the cached copy");
      return variant;
    }
    fs::remove(backup, ignored);
    logger.info("Repaired tokenizer.json for " + subdirectory);
    return variant;
  }
  logger.info("Downloading multilingual variant " + subdirectory + " (.mlmodelc only)...");
  fetch(subdirectory, destination, progressHandler);
  std::ofstream(variant / kCompleteMarker).flush();
  return variant;
}

SharedNemotronMultilingualModels StreamingNemotronMultilingualAsrManager::downloadAndPreloadShared(
    const std::string& languageCode, std::int64_t chunkMs, const std::optional<fs::path>& modelsRoot,
    const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  return preloadShared(downloadVariant(languageCode, chunkMs, modelsRoot, progressHandler), configuration);
}

SharedNemotronMultilingualModels StreamingNemotronMultilingualAsrManager::preloadShared(
    const fs::path& folder, const std::optional<platform::ModelConfiguration>& configuration,
    const FolderModelLoader& loader) {
  return SharedNemotronMultilingualModels::preload(folder, configuration, loader);
}

}  // namespace rivulet
