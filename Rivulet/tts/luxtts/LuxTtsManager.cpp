#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"

namespace rivulet {
namespace {

const AppLogger& logger() {
  static const AppLogger instance("LuxTtsManager");
  return instance;
}

}  // namespace

LuxTtsManager::LuxTtsManager(std::optional<std::filesystem::path> directory,
                             std::optional<std::string> variant,
                             std::optional<platform::ComputeUnits> computeUnitsOverride,
                             LuxTtsModelStore::ModelLoader loader)
    : directory_(std::move(directory)),
      variant_(variant ? *variant : ModelNames::LuxTts::defaultVariant()),
      computeUnitsOverride_(computeUnitsOverride),
      loader_(std::move(loader)) {}

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, std::optional<std::string> variant,
    std::optional<platform::ComputeUnits> computeUnitsOverride) {
  auto manager =
      std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant), computeUnitsOverride);
  manager->initialize();
  return manager;
}

bool LuxTtsManager::isAvailable() const {
  platform::MutexLock lock(mutex_);
  return synthesizer_ != nullptr;
}

void LuxTtsManager::initialize(const ProgressHandler& progressHandler) {
  platform::MutexLock lock(mutex_);
  if (synthesizer_) return;
  auto store = std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_, loader_);
  store->loadIfNeeded(progressHandler);
  store_ = store;
  synthesizer_ = std::make_shared<const LuxTtsSynthesizer>(store);
  logger().info("LuxTTS ready (variant: " + variant_ + ")");
}

std::vector<float> LuxTtsManager::loadPrompt(const std::filesystem::path& file) {
  try {
    return AudioConverter(static_cast<double>(LuxTtsConstants::melSampleRate), false).resampleAudioFile(file);
  } catch (const std::exception& error) {
    throw LuxTtsError::invalidPromptAudio("cannot load " + file.string() + ": " + error.what());
  }
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(const std::string& phonemes,
                                                const std::filesystem::path& promptAudio,
                                                const std::string& promptPhonemes, float speed,
                                                std::uint64_t seed) {
  std::shared_ptr<LuxTtsModelStore> store;
  {
    platform::MutexLock lock(mutex_);
    store = store_;
  }
  if (!store) throw LuxTtsError::notInitialized();
  const LuxTtsTokenizer tokenizer = store->tokenizer();
  return synthesize(tokenizer.tokenIds(phonemes), promptAudio, tokenizer.tokenIds(promptPhonemes), speed,
                    seed);
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(const std::vector<std::int64_t>& tokenIds,
                                                const std::filesystem::path& promptAudio,
                                                const std::vector<std::int64_t>& promptTokenIds, float speed,
                                                std::uint64_t seed) {
  std::shared_ptr<const LuxTtsSynthesizer> synthesizer;
  {
    platform::MutexLock lock(mutex_);
    synthesizer = synthesizer_;
  }
  if (!synthesizer) throw LuxTtsError::notInitialized();
  return synthesizer->synthesize(promptTokenIds, tokenIds, loadPrompt(promptAudio), speed, seed);
}

void LuxTtsManager::cleanup() {
  platform::MutexLock lock(mutex_);
  if (store_) store_->unload();
  store_.reset();
  synthesizer_.reset();
}

}  // namespace rivulet
