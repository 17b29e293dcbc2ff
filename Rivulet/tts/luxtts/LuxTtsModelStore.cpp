/*
 * Loads the models on demand and hands them out as shared pointers, so a model in use outlives
 * unload(). loadIfNeeded comes first: it obtains the folder, records it, then fills the encoder,
 * decoder and tokenizer, whose getters throw while their member is empty. vocoder() depends only
 * on the recorded folder and caches what it loads by bucket.
 */
#include "Rivulet/tts/luxtts/LuxTtsModelStore.hpp"

#include <chrono>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsResourceDownloader.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& luxTtsModelStoreLogger() { return AppLogger::shared("LuxTtsModelStore"); }

}  // namespace

// Only stores the settings; no file is touched before loadIfNeeded. An empty loader is replaced by
// the platform's.
LuxTtsModelStore::LuxTtsModelStore(std::optional<std::filesystem::path> directory, std::string variant,
                                   std::optional<platform::ComputeUnits> computeUnitsOverride,
                                   ModelLoader loader)
    : directory_(std::move(directory)),
      variant_(std::move(variant)),
      computeUnitsOverride_(computeUnitsOverride),
      loader_(loader ? std::move(loader) : platformModelLoader()) {}

// Takes no lock, because both callers already hold mutex_; it reads only const members.
std::shared_ptr<platform::Model> LuxTtsModelStore::loadModel(const std::filesystem::path& folder,
                                                             const std::string& fileName,
                                                             platform::ComputeUnits units) const {
  return StoredModelFile::load<LuxTtsError>(loader_, folder, fileName, units, luxTtsModelStoreLogger());
}

void LuxTtsModelStore::loadIfNeeded(const ProgressHandler& progressHandler, std::stop_token stop) {
  // Held through the download and the loads, so a second caller waits and then finds the encoder
  // present instead of loading it again. The getters wait as well.
  platform::MutexLock lock(mutex_);
  if (textEncoder_) return;
  const std::filesystem::path folder =
      LuxTtsResourceDownloader::ensureModels(directory_, variant_, progressHandler, std::move(stop));
  // Recorded before the models load, so vocoder() can work even when a load below throws.
  repoDirectory_ = folder;
  luxTtsModelStoreLogger().info("Loading LuxTTS models (" + variant_ + "/) from " + folder.string() +
                                "\u2026");
  const auto start = std::chrono::steady_clock::now();
  // An override wins. Otherwise only the exact ANE variant name selects the neural engine; any
  // other string gets CPU and GPU.
  const platform::ComputeUnits units = computeUnitsOverride_.value_or(
      variant_ == ModelNames::LuxTts::aneVariant ? platform::ComputeUnits::cpuAndNeuralEngine
                                                 : platform::ComputeUnits::cpuAndGPU);
  textEncoder_ = loadModel(folder, ModelNames::LuxTts::textEncoderFile(variant_), units);
  fmDecoder_ = loadModel(folder, ModelNames::LuxTts::fmDecoderFile(variant_), units);
  tokenizer_ = LuxTtsTokenizer(folder / std::string(ModelNames::LuxTts::tokensFile));
  luxTtsModelStoreLogger().info("LuxTTS models loaded in " + StoredModelFile::secondsSince(start) + "s");
}

std::shared_ptr<platform::Model> LuxTtsModelStore::textEncoder() const {
  platform::MutexLock lock(mutex_);
  if (!textEncoder_) throw LuxTtsError::notInitialized();
  return textEncoder_;
}

std::shared_ptr<platform::Model> LuxTtsModelStore::fmDecoder() const {
  platform::MutexLock lock(mutex_);
  if (!fmDecoder_) throw LuxTtsError::notInitialized();
  return fmDecoder_;
}

// Returns a copy, which stays usable after unload().
LuxTtsTokenizer LuxTtsModelStore::tokenizer() const {
  platform::MutexLock lock(mutex_);
  if (!tokenizer_) throw LuxTtsError::notInitialized();
  return *tokenizer_;
}

std::shared_ptr<platform::Model> LuxTtsModelStore::vocoder(int bucket) {
  platform::MutexLock lock(mutex_);
  if (const auto found = vocoders_.find(bucket); found != vocoders_.end()) return found->second;
  if (!repoDirectory_) throw LuxTtsError::notInitialized();
  const std::string file(bucket == 282 ? ModelNames::LuxTts::vocoder282File
                                       : ModelNames::LuxTts::vocoder555File);
  // Without an override the vocoder runs on CPU and GPU, for the ANE variant too.
  auto model =
      loadModel(*repoDirectory_, file, computeUnitsOverride_.value_or(platform::ComputeUnits::cpuAndGPU));
  vocoders_[bucket] = model;
  return model;
}

// Because repoDirectory_ is kept, vocoder() can load again straight away, while textEncoder()
// throws until loadIfNeeded has run again.
void LuxTtsModelStore::unload() {
  platform::MutexLock lock(mutex_);
  textEncoder_.reset();
  fmDecoder_.reset();
  vocoders_.clear();
  tokenizer_.reset();
}

}  // namespace rivulet
