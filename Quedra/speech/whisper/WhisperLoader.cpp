#include "Quedra/speech/whisper/WhisperLoader.hpp"

#include "Quedra/speech/LoadProgress.hpp"
#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Quedra/speech/whisper/WhisperEngine.hpp"
#include "Susurra/main/CheckpointInstaller.hpp"
#include "Susurra/main/ModelCatalog.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/TransferSilence.hpp"

namespace quedra::WhisperLoader {
namespace {

namespace whisper = platform::contract::whisper;

std::filesystem::path whisperStore() { return platform::paths::applicationSupport() / whisper::store; }

// Where the model converter puts a Whisper set: the hub cache's place for the catalogue's
// repository, so a converted set and a downloaded one are found alike.
std::filesystem::path convertedFolder(const std::string& model) {
  return whisperStore() / whisper::storeModelsFolder / susurra::ModelCatalog::kDefaultModelRepo / model;
}

}  // namespace

std::optional<std::filesystem::path> folderOnDisk(const std::string& model) {
  const auto saved = platform::UserDefaults::standard().string("modelPath." + model);
  if (saved && !saved->empty() && susurra::CheckpointInstaller::holdsSet(*saved))
    return std::filesystem::path(*saved);
  if (susurra::CheckpointInstaller::holdsSet(convertedFolder(model))) return convertedFolder(model);
  return std::nullopt;
}

std::shared_ptr<WhisperEngine> load(const std::string& model,
                                    const std::function<void(const std::string&)>& progress,
                                    const std::function<void(double)>& onFraction) {
  const auto store = whisperStore();
  std::filesystem::create_directories(store);
  auto& defaults = platform::UserDefaults::standard();
  const std::string key = "modelPath." + model;

  LoadProgress report("model", progress, onFraction);
  std::filesystem::path folder;
  // A saved folder that lost its models would never load: it is downloaded again.
  if (const auto onDisk = folderOnDisk(model)) {
    folder = *onDisk;
    defaults.set(key, folder.string());
  } else {
    // No hub repository holds our folder format: the set is converted from its public checkpoint.
    using Install = susurra::CheckpointInstaller;
    folder = Install::install(
        model, convertedFolder(model).parent_path(),
        [&](const Install::Progress& update) {
          if (update.phase == Install::Progress::Phase::downloading)
            report.downloading(update.phaseFraction);
          else
            report.converting(update.phaseFraction);
        },
        {}, [&] { report.status(std::string(platform::kNothingArrivesText)); });
    defaults.set(key, folder.string());
  }

  report.loading();
  return std::make_shared<WhisperEngine>(
      susurra::Susurra::create(WhisperConfiguration::loadConfig(folder, store)));
}

}  // namespace quedra::WhisperLoader
