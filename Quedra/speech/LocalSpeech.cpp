#include "Quedra/speech/LocalSpeech.hpp"

#include <filesystem>
#include <optional>

#include "Quedra/speech/ParakeetEngine.hpp"
#include "Quedra/speech/SpeechEngine.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/WhisperEngine.hpp"
#include "Susurra/main/CheckpointInstaller.hpp"
#include "Susurra/main/ModelCatalog.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::LocalSpeech {
namespace {

std::filesystem::path whisperStore() { return platform::paths::applicationSupport() / "Quedra"; }

// Where the model converter puts a Whisper set: the hub cache's place for the catalogue's
// repository, so a converted set and a downloaded one are found alike.
std::filesystem::path convertedFolder(const std::string& model) {
  return whisperStore() / "models" / susurra::ModelCatalog::kDefaultModelRepo / model;
}

// The folder of a Whisper set on disk: the one saved for the model, or else a converted one.
std::optional<std::filesystem::path> whisperFolderOnDisk(const std::string& model) {
  const auto saved = platform::UserDefaults::standard().string("modelPath." + model);
  if (saved && !saved->empty() && susurra::CheckpointInstaller::holdsSet(*saved))
    return std::filesystem::path(*saved);
  if (susurra::CheckpointInstaller::holdsSet(convertedFolder(model))) return convertedFolder(model);
  return std::nullopt;
}

std::string percent(double fraction) { return std::to_string(static_cast<long>(fraction * 100)); }

std::shared_ptr<TranscriptionEngine> loadWhisper(const std::string& model,
                                                 const std::function<void(const std::string&)>& progress,
                                                 const std::function<void(double)>& onFraction) {
  const auto store = whisperStore();
  std::filesystem::create_directories(store);
  auto& defaults = platform::UserDefaults::standard();
  const std::string key = "modelPath." + model;

  std::filesystem::path folder;
  // A saved folder that lost its models would never load: it is downloaded again.
  if (const auto onDisk = whisperFolderOnDisk(model)) {
    folder = *onDisk;
    defaults.set(key, folder.string());
  } else {
    // No hub repository holds our folder format: the set is converted from its public checkpoint.
    folder = susurra::CheckpointInstaller::install(
        model, convertedFolder(model).parent_path(), [&](double fraction) {
          progress("Downloading model\u2026 " + percent(fraction) + "%");
          if (onFraction) onFraction(fraction);
        });
    defaults.set(key, folder.string());
  }

  progress("Loading model\u2026 first load can take a few minutes");
  susurra::SusurraConfig config;
  config.modelFolder = folder.string();
  config.tokenizerFolder = store;
  config.verbose = false;
  config.logLevel = tallow::Logging::LogLevel::info;
  config.prewarm = true;
  config.load = true;
  config.download = false;
  config.useBackgroundDownloadSession = false;
  return std::make_shared<WhisperEngine>(susurra::Susurra::create(config));
}

}  // namespace

std::shared_ptr<TranscriptionEngine> load(const std::string& model,
                                          std::function<void(const std::string&)> progress,
                                          std::function<void(double)> onFraction) {
  if (model == kParakeetID) return ParakeetEngine::load(progress, onFraction);
  return loadWhisper(model, progress, onFraction);
}

bool isCached(const std::string& model) {
  if (model == kParakeetID) return ParakeetEngine::isCached();
  // A folder that was downloaded but lacks a model would never load; it does not count.
  return whisperFolderOnDisk(model).has_value();
}

}  // namespace quedra::LocalSpeech
