/*
 * Loads models under one lock and hands them out as shared references. The encoder comes first,
 * through a folder lookup that may download; that folder is remembered so that frame buckets can
 * be loaded later on demand. Unloading drops the models but keeps the remembered folder, so a
 * synthesis that already holds its encoder can still load the bucket it needs.
 */
#include "Rivulet/tts/brindle/BrindleModelStore.hpp"

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleResourceDownloader.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"

namespace rivulet {

BrindleModelStore::BrindleModelStore(BrindleVariant variant, std::optional<std::filesystem::path> directory,
                                     platform::ComputeUnits computeUnits, Loader loader)
    : variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      loader_(loader ? std::move(loader) : platformModelLoader()) {}

std::shared_ptr<platform::Model> BrindleModelStore::loadModel(const std::filesystem::path& folder,
                                                              const std::string& fileName) const {
  return StoredModelFile::open<BrindleError>(loader_, folder, fileName, computeUnits_, "no model");
}

void BrindleModelStore::loadIfNeeded() {
  // Held through the download and the load, so a second caller waits here and then finds the
  // encoder set.
  platform::MutexLock lock(mutex_);
  if (encoderModel_) return;
  const auto folder = BrindleResourceDownloader::ensureModels(variant_, directory_, {});
  repoDirectory_ = folder;
  // Assigned only once the load has succeeded; a throw leaves encoderModel_ empty, which is what
  // lets a later call try again.
  encoderModel_ = loadModel(folder, std::string(ModelNames::Brindle::encoderFile));
  logger_.info("Brindle " + std::string(BrindleVariants::rawValue(variant_)) + " encoder loaded from " +
               folder.string());
}

std::shared_ptr<platform::Model> BrindleModelStore::encoder() const {
  platform::MutexLock lock(mutex_);
  if (!encoderModel_) throw BrindleError::notInitialized();
  return encoderModel_;
}

BrindleModelStore::BucketModel BrindleModelStore::synthesizer(long frames) {
  if (frames > BrindleConstants::maxFrames)
    throw BrindleError::durationOverflow(frames, BrindleConstants::maxFrames);
  int bucket = BrindleConstants::maxFrames;
  // Relies on frameBuckets being in ascending order: the first candidate large enough is then also
  // the smallest, and a length equal to a bucket uses that bucket.
  for (const int candidate : BrindleConstants::frameBuckets)
    if (candidate >= frames) {
      bucket = candidate;
      break;
    }
  platform::MutexLock lock(mutex_);
  if (const auto found = bucketModels_.find(bucket); found != bucketModels_.end())
    return {found->second, bucket};
  if (!repoDirectory_) throw BrindleError::notInitialized();
  auto model = loadModel(*repoDirectory_, ModelNames::Brindle::synthesizerFile(bucket));
  bucketModels_[bucket] = model;
  logger_.info("Brindle " + std::string(BrindleVariants::rawValue(variant_)) + " synthesizer bucket f" +
               std::to_string(bucket) + " loaded");
  return {model, bucket};
}

void BrindleModelStore::unload() {
  platform::MutexLock lock(mutex_);
  encoderModel_.reset();
  bucketModels_.clear();
}

}  // namespace rivulet
