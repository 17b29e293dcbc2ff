/*
 * Fetches the model folder, loads the models from it and hands them out as shared pointers, with
 * the state that changes kept under one mutex. loadIfNeeded() has to run first, because it records
 * the folder and fills the members that the getters read. The estimator takes one of two paths:
 * the dynamic kinds are loaded with the rest, while a bucketed one is loaded by vectorEstimator()
 * when a latent length first asks for it. unload() drops the models but keeps the folder and
 * configuration, so loadIfNeeded() can fill the store again.
 */
#include "Rivulet/tts/supertonic/Supertonic3ModelStore.hpp"

#include <chrono>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& supertonic3ModelStoreLogger() { return AppLogger::shared("Supertonic3ModelStore"); }

// Turns an empty slot into notInitialized, so a getter does not return null. The result is a
// further owner of the model, which therefore outlives an unload() for as long as the caller holds
// it.
std::shared_ptr<platform::Model> loaded(const std::shared_ptr<platform::Model>& model) {
  if (!model) throw Supertonic3Error::notInitialized();
  return model;
}

}  // namespace

// An empty loader is replaced here, so the loading code can call loader_ without testing it.
Supertonic3ModelStore::Supertonic3ModelStore(std::optional<std::filesystem::path> directory,
                                             platform::ComputeUnits computeUnits,
                                             Supertonic3VectorEstimator vectorEstimator, ModelLoader loader)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      option_(vectorEstimator),
      loader_(loader ? std::move(loader) : platformModelLoader()) {}

// Picks the units for an estimator loaded by loadIfNeeded(). A cpuOnly request wins over the kind;
// otherwise dynamic narrows the request, so all becomes cpuAndGPU, and fp16Dynamic keeps the
// caller's units unchanged.
platform::ComputeUnits Supertonic3ModelStore::estimatorUnits() const {
  using platform::ComputeUnits;
  if (computeUnits_ == ComputeUnits::cpuOnly) return ComputeUnits::cpuOnly;
  switch (option_.kind) {
    case Supertonic3VectorEstimator::Kind::dynamic:
      return ComputeUnits::cpuAndGPU;
    case Supertonic3VectorEstimator::Kind::aneBucketed:
      return ComputeUnits::cpuAndNeuralEngine;
    case Supertonic3VectorEstimator::Kind::fp16Dynamic:
      break;
  }
  return computeUnits_;
}

std::shared_ptr<platform::Model> Supertonic3ModelStore::loadModel(const std::filesystem::path& folder,
                                                                  const std::string& fileName,
                                                                  platform::ComputeUnits units) const {
  return StoredModelFile::load<Supertonic3Error>(loader_, folder, fileName, units,
                                                 supertonic3ModelStoreLogger());
}

// The mutex is held through the download and the loading, so getters called meanwhile wait for the
// outcome instead of seeing a half-filled store. The stop token goes to the download only; once
// the files are there, loading is not interrupted by it.
void Supertonic3ModelStore::loadIfNeeded(std::stop_token stop) {
  platform::MutexLock lock(mutex_);
  // While this pointer is set, neither the files nor tts.json are looked at again. unload() clears
  // it, which lets a later call load anew.
  if (textEncoder_) return;
  const std::filesystem::path folder =
      Supertonic3ResourceDownloader::ensureModels(directory_, option_.downloadVariant(), {}, std::move(stop));
  repoDirectory_ = folder;

  const std::filesystem::path configPath = folder / std::string(ModelNames::Supertonic3::configFile);
  // A missing tts.json is no error and leaves config_ as it was. config_ is assigned only after
  // decode() has returned, so a file that fails to decode does not leave it partly changed.
  if (std::filesystem::exists(configPath)) {
    try {
      const std::optional<std::string> text = platform::files::read(configPath);
      if (text) config_ = Supertonic3Config::decode(*text);
    } catch (const std::exception& error) {
      supertonic3ModelStoreLogger().warning(std::string("Failed to decode tts.json (") + error.what() +
                                            "); using compile-time defaults");
    }
  }

  supertonic3ModelStoreLogger().info("Loading Supertonic-3 models from " + folder.string() + "\u2026");
  const auto start = std::chrono::steady_clock::now();
  using namespace ModelNames::Supertonic3;
  textEncoder_ = loadModel(folder, std::string(textEncoderFile), computeUnits_);
  durationPredictor_ = loadModel(folder, std::string(durationPredictorFile), computeUnits_);
  vocoder_ = loadModel(folder, std::string(vocoderFile), computeUnits_);
  // Buckets are left out because the latent length that selects one is known only when a text is
  // spoken. Of the remaining kinds, only dynamic has its quantization in the file name;
  // fp16Dynamic passes no suffix.
  if (option_.kind != Supertonic3VectorEstimator::Kind::aneBucketed) {
    const std::optional<std::string> suffix =
        option_.kind == Supertonic3VectorEstimator::Kind::dynamic
            ? std::optional<std::string>(std::string(rawValue(option_.quantization)))
            : std::nullopt;
    vectorEstimator_ = loadModel(folder, vectorEstimatorFileFor(suffix, std::nullopt), estimatorUnits());
  }
  supertonic3ModelStoreLogger().info("Supertonic-3 models loaded in " + StoredModelFile::secondsSince(start) +
                                     "s");
}

std::shared_ptr<platform::Model> Supertonic3ModelStore::textEncoder() const {
  platform::MutexLock lock(mutex_);
  return loaded(textEncoder_);
}

std::shared_ptr<platform::Model> Supertonic3ModelStore::durationPredictor() const {
  platform::MutexLock lock(mutex_);
  return loaded(durationPredictor_);
}

std::shared_ptr<platform::Model> Supertonic3ModelStore::vocoder() const {
  platform::MutexLock lock(mutex_);
  return loaded(vocoder_);
}

// Callers must shape their latent to the returned paddedLength, not to the length they asked for.
// The dynamic kinds return the length unchanged; with buckets 128, 256 and 512, a length of 128
// stays 128 and 130 becomes 256.
Supertonic3ModelStore::VectorEstimator Supertonic3ModelStore::vectorEstimator(std::int64_t latentLength) {
  platform::MutexLock lock(mutex_);
  if (option_.kind != Supertonic3VectorEstimator::Kind::aneBucketed)
    return {loaded(vectorEstimator_), latentLength};
  std::optional<std::int64_t> bucket;
  // The first bucket that is large enough wins, so aneBuckets must be in ascending order; back()
  // below relies on the same order for the largest size.
  for (int candidate : ModelNames::Supertonic3::aneBuckets) {
    if (candidate >= latentLength) {
      bucket = candidate;
      break;
    }
  }
  const int largest = ModelNames::Supertonic3::aneBuckets.back();
  if (!bucket)
    throw Supertonic3Error::inferenceFailed(
        "vector_estimator", "latent length " + std::to_string(latentLength) + " exceeds largest ANE bucket " +
                                std::to_string(largest) + "; use a dynamic VectorEstimator");
  if (const auto found = bucketModels_.find(*bucket); found != bucketModels_.end())
    return {found->second, *bucket};
  if (!repoDirectory_) throw Supertonic3Error::notInitialized();
  const platform::ComputeUnits units = computeUnits_ == platform::ComputeUnits::cpuOnly
                                           ? platform::ComputeUnits::cpuOnly
                                           : platform::ComputeUnits::cpuAndNeuralEngine;
  std::shared_ptr<platform::Model> model =
      loadModel(*repoDirectory_,
                ModelNames::Supertonic3::vectorEstimatorFileFor(std::string(rawValue(option_.quantization)),
                                                                static_cast<int>(*bucket)),
                units);
  // Stored only after the load has succeeded, so a bucket that failed to load is tried again on
  // the next request.
  bucketModels_[*bucket] = model;
  return {model, *bucket};
}

Supertonic3Config Supertonic3ModelStore::config() const {
  platform::MutexLock lock(mutex_);
  return config_;
}

std::filesystem::path Supertonic3ModelStore::repoDir() const {
  platform::MutexLock lock(mutex_);
  if (!repoDirectory_) throw Supertonic3Error::notInitialized();
  return *repoDirectory_;
}

// Reads no guarded member itself; repoDir() takes the lock and throws when no folder is known yet.
std::filesystem::path Supertonic3ModelStore::unicodeIndexerURL() const {
  return repoDir() / std::string(ModelNames::Supertonic3::unicodeIndexerFile);
}

void Supertonic3ModelStore::unload() {
  platform::MutexLock lock(mutex_);
  textEncoder_.reset();
  durationPredictor_.reset();
  vocoder_.reset();
  vectorEstimator_.reset();
  bucketModels_.clear();
}

}  // namespace rivulet
