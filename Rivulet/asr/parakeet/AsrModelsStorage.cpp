/*
 * Answers where a Parakeet set lies on disk, whether it is complete and whether its models load,
 * and fetches a missing vocabulary file. The presence check, the validation and the fetch resolve
 * their folder through setFolder, so they agree on one location for a given directory, version and
 * precision. No state is kept between calls: each answer comes from the file system at that
 * moment.
 */
#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/Uuid.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& storageLogger() { return AppLogger::shared("AsrModels"); }

// The error_code overload keeps a failed lookup, such as a denied folder, from throwing; it counts
// as absent.
bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string folderName(AsrModelVersion version) {
  return asr_model_version::repository(version).folderName();
}

}  // namespace

// The last component of `directory` is replaced, not extended. A trailing slash leaves the path
// without a filename, so it is stripped first: /models/a and /models/a/ both give /models/<set
// folder>. Without that step the second would give /models/a/<set folder>.
std::filesystem::path AsrModelsStorage::setFolder(const std::filesystem::path& directory,
                                                  AsrModelVersion version,
                                                  ParakeetEncoderPrecision precision) {
  const std::filesystem::path named = directory.has_filename() ? directory : directory.parent_path();
  return named.parent_path() / asr_model_version::folderName(version, precision);
}

std::filesystem::path AsrModelsStorage::defaultCacheDirectory(AsrModelVersion version,
                                                              ParakeetEncoderPrecision precision) {
  return MLModelConfigurationUtils::defaultModelsDirectory(asr_model_version::folderName(version, precision));
}

bool AsrModelsStorage::modelsExist(const std::filesystem::path& directory, AsrModelVersion version,
                                   ParakeetEncoderPrecision precision) {
  const std::filesystem::path folder = setFolder(directory, version, precision);
  const auto names = asr_model_version::requiredModelNames(version, precision);
  // Names are checked for existence alone, without opening anything; isModelValid goes further. A
  // set lacking just its vocabulary counts as absent.
  return std::all_of(names.begin(), names.end(),
                     [&](const std::string& name) { return pathExists(folder / name); }) &&
         pathExists(folder / asr_model_version::vocabularyFile(version));
}

bool AsrModelsStorage::modelsExist(const std::filesystem::path& directory) {
  const std::string path = platform::unicode::toLower(directory.string());
  AsrModelVersion inferred = AsrModelVersion::v3;
  // The first folder name found anywhere in the lowercased path wins, parent folders included, so
  // the order of this list decides when several match. With no match v3 stays.
  for (const AsrModelVersion version :
       {AsrModelVersion::tdtCtc110m, AsrModelVersion::v2, AsrModelVersion::v3, AsrModelVersion::tdtJa}) {
    if (path.find(platform::unicode::toLower(folderName(version))) != std::string::npos) {
      inferred = version;
      break;
    }
  }
  return modelsExist(directory, inferred, ParakeetEncoderPrecision::int8);
}

bool AsrModelsStorage::isModelValid(AsrModelVersion version, ParakeetEncoderPrecision precision) {
  const std::filesystem::path location = defaultCacheDirectory(version, precision);
  if (!modelsExist(location, version, precision)) {
    storageLogger().info("Model validation failed: model files not found");
    return false;
  }
  // Loading for the CPU alone keeps the check independent of other compute units.
  platform::ModelConfiguration cpuOnly;
  cpuOnly.computeUnits = platform::ComputeUnits::cpuOnly;
  std::vector<std::pair<std::string, std::string>> models{
      {"Preprocessor", asr_model_version::preprocessorFile(version)}};
  // Some versions have no encoder file of their own, and then there is none to try.
  if (const auto encoder = asr_model_version::encoderFile(version, precision))
    models.emplace_back("Encoder", *encoder);
  models.emplace_back("Decoder", asr_model_version::decoderFile(version));
  models.emplace_back("Joint", asr_model_version::jointFile(version));
  const std::filesystem::path folder = setFolder(location, version, precision);
  for (const auto& [label, file] : models) {
    try {
      // The loaded model is dropped at once; what counts is whether loading throws. The first
      // failure ends the check.
      platform::Model::load(folder / file, cpuOnly);
    } catch (const std::exception& error) {
      storageLogger().error("Model validation failed: " + label + " - " + error.what());
      return false;
    }
  }
  return true;
}

void AsrModelsStorage::ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision precision,
                                                  const std::filesystem::path& targetDirectory,
                                                  std::stop_token stop, AsrModelsHub& hub) {
  const std::filesystem::path path =
      setFolder(targetDirectory, version, precision) / asr_model_version::vocabularyFile(version);
  const std::string name = path.filename().string();
  if (pathExists(path)) return;
  storageLogger().info("Vocabulary " + name + " missing after model download; fetching directly");
  const platform::Url url =
      ModelRegistry::resolveModel(asr_model_version::repository(version).remotePath(), name);
  // The whole body is in memory before anything is created on disk, so a failed or stopped fetch
  // leaves the folder as it was. Up to 4 attempts are allowed.
  const std::string data = hub.fetchFile(url, name, 4, 1.0, std::move(stop));
  platform::files::createDirectories(path.parent_path(), 0755);
  // The temporary file sits beside its target, and the random part of its name keeps simultaneous
  // calls from sharing one.
  platform::files::replaceAtomically(
      path, path.parent_path() / ("." + name + "." + platform::Uuid::random().string()), data, 0644);
  storageLogger().info("Downloaded vocabulary " + name + " (" + std::to_string(data.size() / 1024) + " KB)");
}

}  // namespace rivulet
