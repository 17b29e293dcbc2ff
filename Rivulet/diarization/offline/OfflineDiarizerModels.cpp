#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Base64.hpp"

namespace rivulet {
namespace {

namespace Names = ModelNames::OfflineDiarizer;
namespace psiKeys = platform::contract::diarizer::pldaParameters;

std::shared_ptr<platform::Model> take(std::map<std::string, std::shared_ptr<platform::Model>>& models,
                                      std::string_view file, std::string_view name) {
  const auto found = models.find(std::string(file));
  if (found == models.end() || !found->second)
    throw OfflineDiarizationError::modelNotLoaded(std::string(name));
  return found->second;
}

std::optional<std::string> decodeLenient(const std::string& text) {
  std::string clean;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') clean += c;
  if (clean.size() % 4 == 1) return std::nullopt;
  while (clean.size() % 4 != 0) clean += '=';
  return platform::base64::decode(clean);
}

}  // namespace

std::filesystem::path OfflineDiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(
    const std::optional<std::filesystem::path>& root,
    const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  const AppLogger logger("OfflineDiarizerModels");
  const std::filesystem::path store = root.value_or(defaultModelsDirectory());
  logger.info("Loading offline diarization models from " + store.string());
  const auto start = std::chrono::steady_clock::now();
  const auto units = configuration ? configuration->computeUnits : platform::ComputeUnits::all;
  // No hub repository holds the models in our format: they are converted from the publisher's
  // checkpoint, unless already there; the hub's fetches below then only load them.
  if (CheckpointInstaller::installUnlessPresent(Repo::diarizer, store, Names::requiredModels(),
                                                DownloadConfig::defaults(), progressHandler))
    logger.info("Made the offline diarization models from their public checkpoint");
  auto main = ModelHub::loadModels(Repo::diarizer,
                                   {std::string(Names::segmentationFile), std::string(Names::embeddingFile),
                                    std::string(Names::pldaRhoFile)},
                                   store, units, std::string(Names::variant), DownloadConfig::defaults(),
                                   progressHandler);
  OfflineDiarizerModels models;
  models.segmentationModel = take(main, Names::segmentationFile, Names::segmentation);
  models.embeddingModel = take(main, Names::embeddingFile, Names::embedding);
  models.pldaRhoModel = take(main, Names::pldaRhoFile, Names::pldaRho);
  auto fbank = ModelHub::loadModels(Repo::diarizer, {std::string(Names::fbankFile)}, store,
                                    platform::ComputeUnits::cpuOnly, std::string(Names::variant),
                                    DownloadConfig::defaults(), progressHandler);
  models.fbankModel = take(fbank, Names::fbankFile, Names::fbank);
  models.pldaPsi = loadPLDAPsi(store);
  models.compilationDuration =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[256];
  std::snprintf(
      line, sizeof line,
      "Offline diarization models ready (compile: %.2fs, computeUnits: segmentation/embedding/plda=.%s, "
      "fbank=.cpuOnly)",
      models.compilationDuration, platform::computeUnitsName(units).c_str());
  logger.info(line);
  return models;
}

std::vector<double> OfflineDiarizerModels::loadPLDAPsi(const std::filesystem::path& root) {
  std::optional<std::filesystem::path> file;
  for (const char* folder :
       {"", "speaker-diarization", "speaker-diarization-coreml", "speaker-diarization-offline"}) {
    const std::filesystem::path candidate = root / folder / Names::pldaParameters;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      file = candidate;
      break;
    }
  }
  if (!file)
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " + root.string());
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw OfflineDiarizationError::processingFailed("cannot read " + file->string());
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::parse_error& error) {
    throw OfflineDiarizationError::processingFailed("Malformed PLDA parameters: " +
                                                    std::string(error.what()));
  }
  std::optional<std::string> bytes;
  const std::string tensors(psiKeys::tensorsKey), name(psiKeys::psiKey), data(psiKeys::dataKey);
  if (json.is_object() && json.contains(tensors) && json[tensors].is_object() &&
      json[tensors].contains(name) && json[tensors][name].is_object() && json[tensors][name].contains(data) &&
      json[tensors][name][data].is_string())
    bytes = decodeLenient(json[tensors][name][data].get<std::string>());
  if (!bytes) throw OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
  if (bytes->size() < 4) throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
  std::vector<double> psi;
  psi.reserve(bytes->size() / 4);
  for (std::size_t i = 0; i + 4 <= bytes->size(); i += 4) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>((*bytes)[i + b]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    psi.push_back(value);
  }
  return psi;
}

}  // namespace rivulet
