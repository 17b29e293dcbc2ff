/*
 * Fills a UnifiedModels value and puts the hub's download step in front of that. fetchAndLoad
 * settles the root folder and the list of required files, then hands the finished folder to a
 * callback; UnifiedRecognizer's callback leads back into load. load goes in order of need: model
 * files first, then the decoder object built over two of them.
 */
#include "Rivulet/asr/unified/UnifiedModels.hpp"

#include "Rivulet/asr/unified/detail/UnifiedModelFiles.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

namespace Names = ModelNames::ParakeetUnified;

void UnifiedModels::load(const FolderModelLoader& loader, const std::filesystem::path& folder,
                         const std::string& encoderFile, UnifiedEncoderPrecision precision,
                         const platform::ModelConfiguration& configuration, const UnifiedConfig& config,
                         std::int64_t windowSamples, const AppLogger& logger) {
  const platform::ModelConfiguration cpu = detail::cpuOnly(configuration);
  encoder = detail::loadUnifiedEncoder(loader, folder / encoderFile, precision, configuration, logger);
  decoder = loader(folder / Names::decoderFile, cpu);
  jointDecision = loader(folder / Names::jointDecisionFile, cpu);
  tokenizer = std::make_shared<const Tokenizer>(folder / Names::vocab);
  // Takes its own shared pointers to the models just loaded, so a reload has to build it anew or
  // it would go on running the old ones. The new object also starts with an empty hypothesis.
  rnntDecoder = std::make_unique<UnifiedRnntDecoder>(decoder, jointDecision, config);
  melExtractor = std::make_unique<UnifiedMelExtractor>(config.melFeatures, windowSamples);
}

void UnifiedModels::fetchAndLoad(const std::optional<std::filesystem::path>& modelsDirectory,
                                 const std::string& encoderFile, const std::optional<std::string>& variant,
                                 const ProgressHandler& progressHandler,
                                 const std::function<void(const std::filesystem::path&)>& loadFolder) {
  const std::filesystem::path root =
      modelsDirectory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const Repo repo = Repo::parakeetUnified;
  // Names this mode's encoder only, so a folder lacking another mode's encoder still counts as
  // complete.
  const ModelNameSet required{encoderFile, std::string(Names::decoderFile),
                              std::string(Names::jointDecisionFile), std::string(Names::vocab)};
  ModelHub::loadWithRecovery(repo, root, required, variant, DownloadConfig::defaults(), progressHandler,
                             [&] { loadFolder(root / repo.folderName()); });
}

}  // namespace rivulet
