/*
 * Loads and caches what a Kokoro synthesis needs: the stage models, the vocabulary, voice packs
 * and, for Mandarin, the text-to-phoneme pipeline. loadIfNeeded has to come first, since it sets
 * the repository folder the other loaders start from. Two locks divide the work: loadMutex_ makes
 * the long loads run one at a time, while mutex_ guards the cached fields and is not held during
 * downloads, so lookups go on meanwhile. Where both are needed, loadMutex_ is taken first.
 */
#include "Rivulet/tts/kokoro/KokoroAneModelStore.hpp"

#include <chrono>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"
#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {

namespace fs = std::filesystem;

namespace {

const AppLogger& kokoroAneModelStoreLogger() { return AppLogger::shared("KokoroAneModelStore"); }

}  // namespace

// Fetching files and loading models go through these callbacks alone, so a store built with other
// ones never reaches the downloader.
KokoroAneModelStore::Resources KokoroAneModelStore::downloaderResources() {
  return {.ensureModels =
              [](KokoroAneVariant variant, const std::optional<fs::path>& directory) {
                return KokoroAneResourceDownloader::ensureModels(variant, directory);
              },
          .ensureVoicePack = KokoroAneResourceDownloader::ensureVoicePack,
          .ensureMandarinG2P = KokoroAneResourceDownloader::ensureMandarinG2P,
          .ensureMandarinJiebaHmm = KokoroAneResourceDownloader::ensureMandarinJiebaHmm,
          .ensureMandarinG2pw = KokoroAneResourceDownloader::ensureMandarinG2pw,
          .loadModel =
              [](const fs::path& path, const platform::ModelConfiguration& configuration) {
                return platform::Model::load(path, configuration);
              }};
}

KokoroAneModelStore::KokoroAneModelStore(std::optional<fs::path> directory,
                                         KokoroAneComputeUnits computeUnits, KokoroAneVariant variant,
                                         Resources resources)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      resources_(std::move(resources)) {}

// Gathers everything in locals and publishes it in one step, so after a missing bundle or a failed
// load models_ is still empty and the next call starts over. It also means that a non-empty
// models_ comes with vocab_ and repoDirectory_ set. A second caller waits on loadMutex_ and then
// finds the models there.
void KokoroAneModelStore::loadIfNeeded() {
  platform::MutexLock loading(loadMutex_);
  {
    platform::MutexLock lock(mutex_);
    if (!models_.empty()) return;
  }
  const fs::path folder = resources_.ensureModels(variant_, directory_);
  kokoroAneModelStoreLogger().info("Loading 7 KokoroAne CoreML models from " + folder.string() + "...");
  const auto start = std::chrono::steady_clock::now();
  std::map<KokoroAneStage, std::shared_ptr<platform::Model>> loaded;
  for (KokoroAneStage stage : KokoroAneStages::allCases) {
    const std::string bundle(KokoroAneStages::bundleName(stage));
    std::error_code error;
    // A path that cannot be examined gives false as well, so it is reported like a missing bundle.
    if (!fs::exists(folder / bundle, error)) throw KokoroAneError::modelNotLoaded(bundle);
    platform::ModelConfiguration configuration;
    configuration.computeUnits = computeUnits_.forStage(stage);
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    const auto stageStart = std::chrono::steady_clock::now();
    loaded[stage] = resources_.loadModel(folder / bundle, configuration);
    kokoroAneModelStoreLogger().info(
        "  loaded " + bundle + " in " +
        fixedDecimals(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stageStart).count(),
            0) +
        " ms");
  }
  kokoroAneModelStoreLogger().info("All 7 KokoroAne models loaded in " +
                                   StoredModelFile::secondsSince(start) + "s");
  auto vocab = std::make_shared<const KokoroAneVocab>(KokoroAneVocab::load(folder / "vocab.json"));
  kokoroAneModelStoreLogger().info("Loaded vocab (" + std::to_string(vocab->map().size()) + " entries)");
  {
    platform::MutexLock lock(mutex_);
    models_ = std::move(loaded);
    vocab_ = std::move(vocab);
    repoDirectory_ = folder;
  }
  // Runs after the block above because voicePack takes mutex_ itself and reads repoDirectory_. If
  // it throws, the caller gets the error but the models stay published; the next loadIfNeeded
  // returns at once, and the pack is fetched when it is asked for.
  voicePack(std::string(KokoroAneVariants::defaultVoice(variant_)));
}

std::shared_ptr<platform::Model> KokoroAneModelStore::model(KokoroAneStage stage) const {
  platform::MutexLock lock(mutex_);
  const auto found = models_.find(stage);
  if (found == models_.end())
    throw KokoroAneError::modelNotLoaded(std::string(KokoroAneStages::bundleName(stage)));
  // The shared pointer keeps the model alive for a caller still running it when cleanup empties
  // the map.
  return found->second;
}

std::shared_ptr<const KokoroAneVocab> KokoroAneModelStore::vocabulary() const {
  platform::MutexLock lock(mutex_);
  if (!vocab_) throw KokoroAneError::modelNotLoaded("vocab.json");
  return vocab_;
}

bool KokoroAneModelStore::isLoaded() const {
  platform::MutexLock lock(mutex_);
  // Seven is the full set of stages. The default voice is not part of the test, so this can be
  // true while its pack is still being fetched.
  return models_.size() == 7 && vocab_ != nullptr;
}

// Releases mutex_ for the download and the parsing. loadMutex_ is not taken here, since
// loadIfNeeded already holds it when it calls this. Two callers that miss the same name at once
// may therefore both load it; the later one replaces the cache entry, and each keeps a valid pack.
std::shared_ptr<const KokoroAneVoicePack> KokoroAneModelStore::voicePack(const std::string& name) {
  fs::path folder;
  {
    platform::MutexLock lock(mutex_);
    if (const auto found = voicePacks_.find(name); found != voicePacks_.end()) return found->second;
    if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("voice pack (repo not initialized)");
    folder = *repoDirectory_;
  }
  const fs::path file = resources_.ensureVoicePack(name, folder, variant_);
  auto pack = std::make_shared<const KokoroAneVoicePack>(KokoroAneVoicePack::load(file));
  platform::MutexLock lock(mutex_);
  voicePacks_[name] = pack;
  kokoroAneModelStoreLogger().info("Loaded voice pack '" + name + "'");
  return pack;
}

// Returns null when there is no folder or loading fails, and the pipeline is then built without
// this model. The fetch itself is outside the try, so an exception from it reaches the caller.
std::shared_ptr<MandarinG2pwModel> KokoroAneModelStore::loadG2pwIfAvailable(const fs::path& repoDirectory) {
  const std::optional<fs::path> folder = resources_.ensureMandarinG2pw(repoDirectory);
  if (!folder) return nullptr;
  try {
    MandarinBertTokenizer tokenizer =
        MandarinBertTokenizer::load(*folder / KokoroAneConstants::g2pwVocabFile);
    MandarinPolyphoneCatalog catalog =
        MandarinPolyphoneCatalog::load(*folder / KokoroAneConstants::g2pwPolyphonicCharsFile);
    platform::ModelConfiguration configuration;
    configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
    auto model = resources_.loadModel(*folder / KokoroAneConstants::g2pwModelBundle, configuration);
    return std::make_shared<MandarinG2pwModel>(std::move(model), std::move(tokenizer), std::move(catalog),
                                               MandarinBertTokenizer::defaultMaxLength);
  } catch (const std::exception& error) {
    kokoroAneModelStoreLogger().info(std::string("g2pW load failed (") + error.what() +
                                     ") \u2014 Mandarin G2P will run dict-only");
    return nullptr;
  }
}

// Builds the pipeline once and then returns the cached one. The dictionary is required, so its
// errors go to the caller, while the segmenter and the g2pW model may be absent. loadMutex_ is
// held throughout, so a second caller waits for the first build and cleanup cannot clear the store
// midway.
MandarinG2P KokoroAneModelStore::mandarinG2PPipeline() {
  platform::MutexLock loading(loadMutex_);
  fs::path folder;
  {
    platform::MutexLock lock(mutex_);
    if (mandarinG2P_) return *mandarinG2P_;
    if (variant_ != KokoroAneVariant::mandarin)
      throw KokoroAneError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store");
    if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("Mandarin G2P (repo not initialized)");
    folder = *repoDirectory_;
  }
  const fs::path dictFolder = resources_.ensureMandarinG2P(folder);
  MandarinPinyinDict dict = MandarinPinyinDict::load(dictFolder / KokoroAneConstants::g2pPinyinSingleFile,
                                                     dictFolder / KokoroAneConstants::g2pPinyinPhrasesFile);
  std::optional<MandarinJiebaHmm> segmenter;
  // No folder and tables that fail to load end the same way: segmenter stays empty and the
  // pipeline is built without it.
  if (const std::optional<fs::path> hmmFolder = resources_.ensureMandarinJiebaHmm(folder)) {
    try {
      MandarinJiebaHmmTables tables = MandarinJiebaHmmTables::load(*hmmFolder);
      kokoroAneModelStoreLogger().info(
          "Loaded jieba HMM tables (emit chars=" + std::to_string(tables.emit.size()) + ")");
      segmenter.emplace(std::move(tables));
    } catch (const std::exception& error) {
      kokoroAneModelStoreLogger().warning(std::string("Jieba HMM tables failed to parse (") + error.what() +
                                          "); HMM segmentation disabled.");
    }
  }
  std::shared_ptr<MandarinG2pwModel> g2pw = loadG2pwIfAvailable(folder);
  // Counted now because dict is moved into the pipeline before the log line is written.
  const std::size_t phrases = dict.phrases().size();
  const std::size_t singles = dict.singles().size();
  // The custom lexicon is read and the pipeline stored under one lock, so a lexicon set during the
  // load is not lost: it was stored earlier and is read here, or it comes later and
  // setMandarinCustomLexicon updates the cached pipeline.
  platform::MutexLock lock(mutex_);
  MandarinG2P pipeline(std::move(dict), std::move(segmenter), g2pw, mandarinCustomLexicon_);
  kokoroAneModelStoreLogger().info(
      "Loaded Mandarin G2P (phrases=" + std::to_string(phrases) + ", singles=" + std::to_string(singles) +
      ", jieba=" + (pipeline.hasSegmenter() ? "true" : "false") + ", g2pw=" + (g2pw ? "on" : "off") + ")");
  mandarinG2P_ = pipeline;
  return pipeline;
}

void KokoroAneModelStore::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
  platform::MutexLock lock(mutex_);
  mandarinCustomLexicon_ = std::move(lexicon);
  // A cached pipeline took its lexicon when it was built, so it needs the new one as well.
  if (mandarinG2P_) mandarinG2P_->customLexicon = mandarinCustomLexicon_;
}

// Takes loadMutex_ first to wait for a load in progress, which could otherwise publish its models
// after the clearing. The custom Mandarin lexicon is kept for the next pipeline. With
// repoDirectory_ gone, voicePack throws until loadIfNeeded has run again.
void KokoroAneModelStore::cleanup() {
  platform::MutexLock loading(loadMutex_);
  platform::MutexLock lock(mutex_);
  models_.clear();
  voicePacks_.clear();
  vocab_.reset();
  repoDirectory_.reset();
  mandarinG2P_.reset();
}

}  // namespace rivulet
