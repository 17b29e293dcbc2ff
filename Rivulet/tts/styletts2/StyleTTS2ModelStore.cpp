/*
 * Loads the stage models and hands them out as shared pointers. loadIfNeeded must run first: it
 * obtains the folder, records it and fills one slot per stage. Requests sized by token count then
 * go through bucketModel, which answers small inputs from those slots and fetches, loads and
 * caches a larger variant on first use. One mutex guards the slots, both bucket caches and the
 * folder.
 */
#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"

#include <chrono>
#include <utility>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Constants.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ResourceDownloader.hpp"

namespace rivulet {

namespace {

using platform::ComputeUnits;
namespace Names = ModelNames::StyleTTS2;

// One row per stage, read by the stage's number in loadIfNeeded. The rows must therefore keep the
// order of the Stage values, or an accessor would return another stage's model.
struct DefaultModel {
  std::string_view file;
  ComputeUnits placement;
};

// In load order; the placement applies unless the store is CPU-only.
constexpr DefaultModel kDefaultModels[] = {
    {Names::textEncoderFile, ComputeUnits::cpuOnly},
    {Names::bertFile, ComputeUnits::all},
    {Names::refEncoderFile, ComputeUnits::cpuAndGPU},
    {Names::fusedDiffusionSamplerFile, ComputeUnits::all},
    {Names::durationPredictorFile, ComputeUnits::cpuOnly},
    {Names::fusedF0nHarSourceFile, ComputeUnits::cpuOnly},
    {Names::decoderPreFile, ComputeUnits::cpuAndNeuralEngine},
    {Names::decoderUpsampleFile, ComputeUnits::cpuOnly},
};

std::string bucketFile(int bucket, bool sampler) {
  switch (bucket) {
    case 64:
      return std::string(sampler ? Names::fusedDiffusionSamplerT64File : Names::bertT64File);
    case 128:
      return std::string(sampler ? Names::fusedDiffusionSamplerT128File : Names::bertT128File);
    // Any size other than 64 or 128 ends up at the 256 files, so a new bucket size needs a case of
    // its own.
    default:
      return std::string(sampler ? Names::fusedDiffusionSamplerT256File : Names::bertT256File);
  }
}

}  // namespace

StyleTTS2ModelStore::StyleTTS2ModelStore(std::optional<std::filesystem::path> directory,
                                         ComputeUnits computeUnits, Loader loader)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      loader_(loader ? std::move(loader) : platformModelLoader()) {}

std::shared_ptr<platform::Model> StyleTTS2ModelStore::load(const std::filesystem::path& folder,
                                                           const std::string& fileName,
                                                           ComputeUnits units) const {
  return StoredModelFile::load<StyleTTS2Error>(loader_, folder, fileName, units, logger_, "no model");
}

void StyleTTS2ModelStore::loadIfNeeded(std::stop_token stop) {
  // Held through the download and all the loads: a second caller waits and then finds the models
  // present, and the accessors block meanwhile.
  platform::MutexLock lock(mutex_);
  if (models_[textEncoderStage]) return;
  const auto folder = StyleTTS2ResourceDownloader::ensureDefaultModels(directory_, {}, std::move(stop));
  // Remembered because bucketModel later fetches and loads its larger variants from the same
  // folder.
  repoDirectory_ = folder;
  logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "…");
  const auto start = std::chrono::steady_clock::now();
  // CPU-only is the one setting that overrides the table. With any other value the decoderPre
  // stage, for example, still goes to the CPU and Neural Engine.
  const bool cpuOnly = computeUnits_ == ComputeUnits::cpuOnly;
  for (int stage = 0; stage < stageCount; ++stage) {
    const auto& row = kDefaultModels[stage];
    models_[stage] = load(folder, std::string(row.file), cpuOnly ? ComputeUnits::cpuOnly : row.placement);
  }
  logger_.info("StyleTTS2 default models loaded in " + StoredModelFile::secondsSince(start) + "s");
}

// The pointer is copied under the lock, so a model already handed out stays alive when unload
// empties its slot.
std::shared_ptr<platform::Model> StyleTTS2ModelStore::defaultModel(Stage stage) const {
  platform::MutexLock lock(mutex_);
  if (!models_[stage]) throw StyleTTS2Error::notInitialized();
  return models_[stage];
}

std::shared_ptr<platform::Model> StyleTTS2ModelStore::textEncoder() const {
  return defaultModel(textEncoderStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::bert() const { return defaultModel(bertStage); }
std::shared_ptr<platform::Model> StyleTTS2ModelStore::refEncoder() const {
  return defaultModel(refEncoderStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::fusedDiffusionSampler() const {
  return defaultModel(samplerStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::durationPredictor() const {
  return defaultModel(durationStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::fusedF0nHarSource() const {
  return defaultModel(f0nStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::decoderPre() const {
  return defaultModel(decoderPreStage);
}
std::shared_ptr<platform::Model> StyleTTS2ModelStore::decoderUpsample() const {
  return defaultModel(decoderUpsampleStage);
}

// Returns the first size that fits, so the list must be in ascending order for that to be the
// smallest. If it runs 64, 128, 256, then 64 tokens give 64, 65 give 128, and 257 throw.
int StyleTTS2ModelStore::resolveBucket(int tokenCount) {
  for (const int bucket : StyleTTS2Constants::bucketTokenSizes)
    if (bucket >= tokenCount) return bucket;
  throw StyleTTS2Error::noBucketAvailable(tokenCount);
}

// The common path of bertModel and samplerModel; the flag picks the default stage, the cache and
// the file name together, so the two kinds never mix.
std::shared_ptr<platform::Model> StyleTTS2ModelStore::bucketModel(int tokenCount, bool sampler,
                                                                  std::stop_token stop) {
  // Stands before the lock below because defaultModel takes mutex_ itself. A count of zero also
  // ends here.
  if (tokenCount <= StyleTTS2Constants::defaultBertTokens)
    return defaultModel(sampler ? samplerStage : bertStage);
  // Resolved before any download, so a count that no bucket holds fails without fetching anything.
  const int bucket = resolveBucket(tokenCount);
  // Kept until the model is cached, so two callers that need the same bucket do not both load it.
  // The price is that other lookups wait for a first-time fetch.
  platform::MutexLock lock(mutex_);
  auto& cache = sampler ? bucketSamplerModels_ : bucketBertModels_;
  if (const auto found = cache.find(bucket); found != cache.end()) return found->second;
  // No folder means loadIfNeeded has not got as far as obtaining one.
  if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
  StyleTTS2ResourceDownloader::ensureBucket(bucket, *repoDirectory_, std::move(stop));
  // Outside CPU-only mode the larger variants run on all units, the same placement the table gives
  // their default counterparts.
  const auto units = computeUnits_ == ComputeUnits::cpuOnly ? ComputeUnits::cpuOnly : ComputeUnits::all;
  auto model = load(*repoDirectory_, bucketFile(bucket, sampler), units);
  // Stored only after a successful load, so a failure leaves no entry and the next request tries
  // again.
  cache[bucket] = model;
  return model;
}

std::shared_ptr<platform::Model> StyleTTS2ModelStore::bertModel(int tokenCount, std::stop_token stop) {
  return bucketModel(tokenCount, false, std::move(stop));
}

std::shared_ptr<platform::Model> StyleTTS2ModelStore::samplerModel(int tokenCount, std::stop_token stop) {
  return bucketModel(tokenCount, true, std::move(stop));
}

std::filesystem::path StyleTTS2ModelStore::repoDir() const {
  platform::MutexLock lock(mutex_);
  if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
  return *repoDirectory_;
}

// Releases only the store's own references; a model still held by a running synthesis is freed
// when that holder lets go. Taking the lock makes the call wait for a load in progress.
void StyleTTS2ModelStore::unload() {
  platform::MutexLock lock(mutex_);
  for (auto& model : models_) model.reset();
  bucketBertModels_.clear();
  bucketSamplerModels_.clear();
}

}  // namespace rivulet
