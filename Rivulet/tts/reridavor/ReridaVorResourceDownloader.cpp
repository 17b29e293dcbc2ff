#include "Rivulet/tts/reridavor/ReridaVorResourceDownloader.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"

namespace rivulet {
namespace fs = std::filesystem;
namespace names = ModelNames::ReridaVOR;

namespace {

const AppLogger& logger() {
  static const AppLogger instance("ReridaVorResourceDownloader");
  return instance;
}

// What the constants loader cannot do without.
constexpr const char* kConstantFiles[] = {"bos_emb.bin", "text_embed_table.bin", "tokenizer.model"};

std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool packComplete(const fs::path& languageRoot, const std::set<std::string>& required) {
  for (const std::string& name : required) {
    if (!ReridaVorResourceDownloader::isComplete(languageRoot, name)) return false;
  }
  return true;
}

void download(const std::string& subdirectory, const fs::path& folder, const ProgressHandler& progress,
              const ModelHub::SkipPredicate& skip) {
  try {
    ModelHub::downloadSubdirectory(Repo::reridaVor, subdirectory, folder, DownloadConfig::defaults(),
                                   progress, skip);
  } catch (const std::exception& error) {
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    throw ReridaVORError::downloadFailed(subdirectory + ": " + error.what());
  }
}

void removeUnusedFlowlmVariant(const fs::path& languageRoot, ReridaVorPrecision keeping) {
  const std::string_view unused =
      keeping == ReridaVorPrecision::fp16 ? names::flowlmStepV2File : names::flowlmStepFile;
  std::error_code error;
  if (fs::remove_all(languageRoot / unused, error) > 0) {
    logger().info("Removed unused " + std::string(unused) + " from " + languageRoot.filename().string());
  }
}

}  // namespace

fs::path ReridaVorResourceDownloader::repositoryFolder(const std::optional<fs::path>& directory) {
  const fs::path root = directory ? *directory : TtsCacheDirectory::ensure();
  return root / std::string(ReridaVorConstants::defaultModelsSubdirectory) /
         Repo(Repo::reridaVor).folderName();
}

bool ReridaVorResourceDownloader::isComplete(const fs::path& folder, const std::string& name) {
  std::error_code error;
  const fs::path path = folder / name;
  if (name.ends_with(".mlmodelc")) {
    if (!fs::is_regular_file(path / "model.pt", error) || !fs::is_regular_file(path / "model.json", error))
      return false;
    for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
      if (entry.path().extension() == ".partial") return false;
    }
    return true;
  }
  if (name == names::constantsBinDir) {
    for (const char* file : kConstantFiles) {
      if (!fs::is_regular_file(path / file, error)) return false;
    }
    return true;
  }
  return fs::exists(path, error);
}

bool ReridaVorResourceDownloader::shouldSkipAsset(const std::string& path,
                                                  const std::set<std::string>& required) {
  const std::vector<std::string> parts = pathParts(path);
  const std::string last = parts.empty() ? "" : parts.back();
  if (last == ".DS_Store" || last == "verify.wav") return true;
  if (last.ends_with(".mlpackage") || path.find(".mlpackage/") != std::string::npos) return true;
  for (const std::string& part : parts) {
    if (part.ends_with(".mlmodelc")) {
      if (!required.contains(part)) return true;
      break;
    }
  }
  for (const std::string& part : parts) {
    if (part == "constants") return true;
  }
  return false;
}

fs::path ReridaVorResourceDownloader::ensureModels(ReridaVorLanguage language,
                                                   const std::optional<fs::path>& directory,
                                                   ReridaVorPrecision precision,
                                                   ReridaVorModelPlacement placement) {
  const fs::path folder = repositoryFolder(directory);
  const std::string subdirectory = ReridaVorLanguages::repoSubdirectory(language);
  const fs::path languageRoot = folder / subdirectory;
  std::set<std::string> required;
  for (const auto& name : names::requiredModels(precision, placement)) required.emplace(name);
  const std::string label = std::string(ReridaVorLanguages::rawValue(language)) + " (" +
                            (precision == ReridaVorPrecision::fp16 ? "fp16" : "int8") + ")";
  if (packComplete(languageRoot, required)) {
    logger().info("ReridaVOR " + label + " models found in cache");
    removeUnusedFlowlmVariant(languageRoot, precision);
    return languageRoot;
  }
  logger().info("Downloading ReridaVOR " + label + " language pack from HuggingFace (" + subdirectory +
                ")...");
  download(subdirectory, folder, progressHandler_,
           [required](const std::string& path) { return shouldSkipAsset(path, required); });
  removeUnusedFlowlmVariant(languageRoot, precision);
  if (!packComplete(languageRoot, required)) {
    throw ReridaVORError::downloadFailed("ReridaVOR " + label +
                                         " language pack is incomplete after download");
  }
  return languageRoot;
}

ReridaVorVoiceData ReridaVorResourceDownloader::ensureVoice(const std::string& name,
                                                            ReridaVorLanguage language,
                                                            const fs::path& languageRoot) {
  const std::string cleaned = ReridaVorConstantsLoader::cleanVoiceName(name);
  if (cleaned.empty()) return ReridaVorConstantsLoader::loadVoice(name, languageRoot);  // throws its error
  const fs::path file = languageRoot / names::constantsBinDir / (cleaned + ".safetensors");
  if (fs::exists(file)) {
    try {
      return ReridaVorConstantsLoader::loadVoice(cleaned, languageRoot);
    } catch (const ReridaVorConstantsLoader::LoadError& error) {
      // A cut or corrupted download: fetch it again rather than fail for good.
      logger().warning("ReridaVOR voice " + cleaned + " is malformed (" + error.what() +
                       "); fetching it again");
      fs::remove(file);
    }
  }
  const std::string subdirectory =
      ReridaVorLanguages::repoSubdirectory(language) + "/" + std::string(names::constantsBinDir);
  const std::string wanted = subdirectory + "/" + cleaned + ".safetensors";
  logger().info("Downloading ReridaVOR voice '" + cleaned + "'...");
  download(subdirectory, languageRoot.parent_path().parent_path(), progressHandler_,
           [wanted](const std::string& path) { return path != wanted; });
  if (!fs::exists(file))
    throw ReridaVORError::downloadFailed("ReridaVOR voice '" + cleaned + "' is not in the pack");
  return ReridaVorConstantsLoader::loadVoice(cleaned, languageRoot);
}

std::optional<fs::path> ReridaVorResourceDownloader::ensurePackMimiEncoder(
    ReridaVorLanguage language, const std::optional<fs::path>& directory) {
  const fs::path folder = repositoryFolder(directory);
  const std::string subdirectory = ReridaVorLanguages::repoSubdirectory(language);
  const std::string encoder(names::mimiEncoderV3File);
  if (isComplete(folder / subdirectory, encoder)) return folder / subdirectory / encoder;
  try {
    download(subdirectory + "/" + encoder, folder, progressHandler_, {});
  } catch (const ReridaVORError& error) {
    logger().warning("ReridaVOR pack-local Mimi encoder unavailable: " + std::string(error.what()));
    return std::nullopt;
  }
  if (!isComplete(folder / subdirectory, encoder)) return std::nullopt;
  return folder / subdirectory / encoder;
}

fs::path ReridaVorResourceDownloader::ensureMimiEncoder(const std::optional<fs::path>& directory) {
  const fs::path folder = repositoryFolder(directory);
  const std::string encoder(names::mimiEncoderFile);
  if (!isComplete(folder, encoder)) {
    download(encoder, folder, progressHandler_, {});
    if (!isComplete(folder, encoder))
      throw ReridaVORError::downloadFailed("Mimi encoder is incomplete after download");
  }
  return folder / encoder;
}

}  // namespace rivulet
