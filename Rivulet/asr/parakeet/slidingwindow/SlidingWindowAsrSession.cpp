/*
 * Keeps one shared model set and, per audio source, a registered recognizer and engine, in fields
 * guarded by mutex_. Two locks split the work: operationMutex_ is held for the whole of a load, a
 * creation or the cleanup, while mutex_ is held just long enough to read or change the fields.
 * Where both are needed, operationMutex_ is taken first. The slow calls into the loader,
 * recognizers and engines run without mutex_, so lookups need not wait for them.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrSession.hpp"

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrError.hpp"

namespace rivulet {
namespace {

AsrModels downloadAndLoad() {
  const std::filesystem::path folder =
      AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  return AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
}

std::string named(AudioSource source) { return audioSourceName(source); }

}  // namespace

SlidingWindowAsrSession::SlidingWindowAsrSession(ModelSetLoader loader)
    : logger_("SlidingWindowSession"), loader_(loader ? std::move(loader) : ModelSetLoader(downloadAndLoad)) {
  logger_.info("Created new SlidingWindowAsrSession");
}

bool SlidingWindowAsrSession::modelsLoaded() const {
  platform::MutexLock lock(mutex_);
  return loadedModels_.has_value();
}

void SlidingWindowAsrSession::loadModels() {
  platform::MutexLock turn(operationMutex_);
  // Checked once the turn is held, so of two concurrent callers the second finds the first one's
  // models instead of loading again.
  if (modelsLoaded()) {
    logger_.info("Models already loaded, skipping initialization");
    return;
  }
  logger_.info("Loading ASR models for session...");
  AsrModels models = loader_();
  {
    platform::MutexLock lock(mutex_);
    loadedModels_ = std::move(models);
  }
  logger_.info("ASR models loaded successfully");
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::createStream(
    AudioSource source, const SlidingWindowAsrConfig& config) {
  if (auto existing = getStream(source)) {
    logger_.warning("Stream already exists for source: " + named(source) + ". Returning existing stream.");
    return existing;
  }
  // loadModels takes operationMutex_ itself, so it has to run before this method takes the same
  // mutex.
  if (!modelsLoaded()) loadModels();
  platform::MutexLock turn(operationMutex_);
  // Another createStream for this source may have finished while this one waited its turn.
  if (auto existing = getStream(source)) {
    logger_.warning("Stream already exists for source: " + named(source) + ". Returning existing stream.");
    return existing;
  }
  std::optional<AsrModels> models;
  {
    platform::MutexLock lock(mutex_);
    models = loadedModels_;
  }
  // A cleanup can run between loadModels above and the taking of the turn, which leaves no models
  // here.
  if (!models) throw SlidingWindowAsrError::modelsNotLoaded();
  logger_.info("Creating new stream for source: " + named(source));
  auto stream = std::make_shared<SlidingWindowAsrManager>(config);
  stream->loadModels(*models);
  stream->startStreaming(source);
  // Registration comes last: if loading or starting throws, streams_ is unchanged and a later call
  // can try again.
  platform::MutexLock lock(mutex_);
  streams_[source] = stream;
  return stream;
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::getStream(AudioSource source) const {
  platform::MutexLock lock(mutex_);
  const auto found = streams_.find(source);
  return found == streams_.end() ? nullptr : found->second;
}

void SlidingWindowAsrSession::removeStream(AudioSource source) {
  platform::MutexLock lock(mutex_);
  if (streams_.erase(source) > 0) logger_.info("Removed stream for source: " + named(source));
}

std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> SlidingWindowAsrSession::activeStreams()
    const {
  platform::MutexLock lock(mutex_);
  return streams_;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::createEngine(
    const StreamingEngineMaker& variant, AudioSource source) {
  // Unlike createStream, this takes its turn before the first lookup, so one check is enough, but
  // even a call for an existing engine can wait behind a running load.
  platform::MutexLock turn(operationMutex_);
  if (auto existing = getEngine(source)) {
    logger_.warning("Engine already exists for source: " + named(source) + ". Returning existing engine.");
    return existing;
  }
  logger_.info("Creating " + variant.displayName() + " engine for source: " + named(source));
  std::shared_ptr<StreamingAsrManager> engine = variant.createManager(std::nullopt);
  engine->loadModels();
  platform::MutexLock lock(mutex_);
  engines_[source] = engine;
  return engine;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::getEngine(AudioSource source) const {
  platform::MutexLock lock(mutex_);
  const auto found = engines_.find(source);
  return found == engines_.end() ? nullptr : found->second;
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
  platform::MutexLock lock(mutex_);
  if (engines_.erase(source) > 0) logger_.info("Removed engine for source: " + named(source));
}

void SlidingWindowAsrSession::cleanup() {
  platform::MutexLock turn(operationMutex_);
  logger_.info("Cleaning up SlidingWindowAsrSession...");
  // Iterates over a copy, so cancel runs without mutex_ and a concurrent removeStream cannot
  // destroy a recognizer in use here.
  for (const auto& [source, stream] : activeStreams()) {
    stream->cancel();
    logger_.info("Cancelled stream for source: " + named(source));
  }
  std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines;
  {
    platform::MutexLock lock(mutex_);
    engines = engines_;
  }
  for (const auto& [source, engine] : engines) {
    // One engine's failure is swallowed so that the remaining engines are still reset and the
    // fields below still cleared.
    try {
      engine->reset();
    } catch (...) {
    }
    logger_.info("Reset engine for source: " + named(source));
  }
  {
    // The turn has been held since the start, so no stream or engine was registered after the
    // copies were taken. Callers that still hold a shared_ptr keep their object alive.
    platform::MutexLock lock(mutex_);
    streams_.clear();
    engines_.clear();
    loadedModels_.reset();
  }
  logger_.info("SlidingWindowAsrSession cleanup complete");
}

}  // namespace rivulet
