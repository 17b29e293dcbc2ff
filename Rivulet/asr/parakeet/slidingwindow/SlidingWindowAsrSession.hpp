// Lets several live audio sources share one loaded Parakeet model set: per source at most
// one sliding-window recognizer, built over the shared models, and at most one streaming
// engine of a named variant, which loads models of its own. The session hands out the
// same objects it keeps.
//
// Thread-safe. loadModels, createStream, createEngine and cleanup take turns from start to
// end (a second createStream for a source waits and then returns the first one's
// recognizer); the lookups and removals never wait for them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Rivulet/asr/StreamingEngineMaker.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "Rivulet/audio/AudioSource.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class SlidingWindowAsrSession {
 public:
  // Gives the shared model set; throws when it cannot.
  using ModelSetLoader = std::function<AsrModels()>;

  // `loader` defaults to downloading the v3 set with the int8 encoder into the package's
  // models folder when missing and loading it from there.
  explicit SlidingWindowAsrSession(ModelSetLoader loader = {});
  SlidingWindowAsrSession(const SlidingWindowAsrSession&) = delete;
  SlidingWindowAsrSession& operator=(const SlidingWindowAsrSession&) = delete;

  // Loads the shared set unless it is loaded. Throws the loader's errors; nothing is kept
  // then and a later call tries again.
  void loadModels();
  // The source's recognizer, or a new one over the shared models (loaded first when
  // needed), started for the source and registered. A failing start throws and
  // registers nothing.
  std::shared_ptr<SlidingWindowAsrManager> createStream(AudioSource source,
                                                        const SlidingWindowAsrConfig& config);
  std::shared_ptr<SlidingWindowAsrManager> getStream(AudioSource source) const;
  // Forgets the source's recognizer without cancelling it.
  void removeStream(AudioSource source);
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> activeStreams() const;

  // The source's engine, or a new, loaded one of the variant, registered. A failing load
  // throws and registers nothing.
  std::shared_ptr<StreamingAsrManager> createEngine(const StreamingEngineMaker& variant, AudioSource source);
  std::shared_ptr<StreamingAsrManager> getEngine(AudioSource source) const;
  // Forgets the source's engine without resetting it.
  void removeEngine(AudioSource source);

  // Cancels every recognizer, resets every engine (ignoring its errors) and forgets them
  // and the models. Never throws.
  void cleanup();

 private:
  bool modelsLoaded() const;

  AppLogger logger_;
  ModelSetLoader loader_;
  platform::Mutex operationMutex_;  // held by the operations that take turns
  mutable platform::Mutex mutex_;
  std::optional<AsrModels> loadedModels_ QUEDRA_GUARDED_BY(mutex_);
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams_ QUEDRA_GUARDED_BY(mutex_);
  std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
