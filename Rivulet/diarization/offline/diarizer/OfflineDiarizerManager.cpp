/*
 * Takes one recording from samples to speaker segments, loading the models first when none are
 * installed. The process overloads all go through prepare and then cluster. Inside prepare, a
 * segmentation thread pushes chunks into a stream that an embedding thread reads, while the
 * calling thread waits on one future per stage. Two atomics shared by the threads decide how many
 * model calls run side by side: a thread limit that drops to 0 when segmentation ends, and a flag
 * raised when embedding begins its calls. The model set is a member that prepare fills on demand,
 * whereas cluster needs it to be there already.
 */
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioSourceFactory.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineEmbeddingExtractor.hpp"
#include "Rivulet/diarization/offline/OfflineSegmentationProcessor.hpp"
#include "Rivulet/diarization/offline/detail/SharedThreadLimitModel.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineClusteringStage.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a run cannot distort the
// durations.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

OfflineDiarizerModels hubLoader(const std::filesystem::path& directory,
                                const std::optional<platform::ModelConfiguration>& configuration) {
  return OfflineDiarizerModels::load(directory, configuration);
}

// Removes the diarizer repository's folder below the models directory; a missing folder is fine.
void purgeDiarizerRepo(const std::filesystem::path& directory) {
  // Other file system errors are thrown; both callers catch them, log a warning and go on to load.
  std::filesystem::remove_all(directory / "speaker-diarization");
}

// A stage's model calls side by side on one thread each: as many as the threads one call
// would take, half as many while both stages run and, if `otherBegun` is given, the other has
// begun its calls. Whatever other processes do: the free cores bound a call's team because its
// threads wait for each other, while each of these waits for no other. Beside 4 busy processes
// on 4 cores, one embedding window at a time on the one free core took 6 times as long as on
// the machine alone.
std::function<int()> callsAtOnce(std::shared_ptr<const std::atomic<int>> bothRunning, int threadsPerCall,
                                 std::shared_ptr<const std::atomic<bool>> otherBegun = nullptr) {
  // The returned function owns its flags through shared pointers and reads them anew on each call,
  // so the number can change in the middle of a stage.
  return [bothRunning = std::move(bothRunning), threadsPerCall, otherBegun = std::move(otherBegun)] {
    // A limit above 0 means segmentation is still running. With 4 threads per call the answer is 2
    // while sharing and 4 otherwise; with 1 thread, 1 / 2 gives 0 and is raised to 1, so there is
    // always room for one call.
    const bool sharing = bothRunning->load() > 0 && (!otherBegun || otherBegun->load());
    return sharing ? std::max(1, threadsPerCall / 2) : threadsPerCall;
  };
}

}  // namespace

// An empty std::function tests false, so a default-constructed loader is replaced by hubLoader and
// loader_ can be called without a check.
OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config, ModelLoader loader)
    : config_(std::move(config)), loader_(loader ? std::move(loader) : ModelLoader(hubLoader)) {}

// Replaces any earlier set. A later prepareModels call without force then finds models and returns
// early.
void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
  models_ = std::move(models);
  AppLogger("OfflineDiarizer").info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(const std::optional<std::filesystem::path>& directory,
                                           const std::optional<platform::ModelConfiguration>& configuration,
                                           bool forceRedownload) {
  const AppLogger logger("OfflineDiarizer");
  if (!forceRedownload && models_) {
    logger.debug("Offline diarizer models already prepared; skipping load");
    return;
  }
  const std::filesystem::path folder =
      (directory ? *directory : OfflineDiarizerModels::defaultModelsDirectory()).lexically_normal();
  // A failed purge does not stop the reload: the load below then works with whatever is left in
  // the folder.
  if (forceRedownload) {
    try {
      purgeDiarizerRepo(folder);
    } catch (const std::exception& error) {
      logger.warning(std::string("Failed to purge diarizer cache during forced reload: ") + error.what());
    }
  }
  try {
    // models_ is assigned only once the loader has returned, so a throwing loader leaves the
    // earlier set untouched. The local copy is what gets warmed up.
    auto models = loader_(folder, configuration);
    models_ = models;
    logger.info("Offline diarizer models initialized");
    prewarm(models);
    logger.info("Offline diarizer models loaded from " + folder.string());
    return;
  } catch (const std::exception& error) {
    logger.error(std::string("Initial offline diarizer model load failed: ") + error.what());
    logger.info("Attempting fallback download and compilation");
  }
  try {
    // Purged before the second attempt so that it does not meet the same cached files that the
    // first one failed on.
    purgeDiarizerRepo(folder);
  } catch (const std::exception& error) {
    logger.warning(std::string("Failed to remove cached diarizer repo before fallback: ") + error.what());
  }
  try {
    auto models = loader_(folder, configuration);
    models_ = models;
    logger.info("Offline diarizer models initialized");
    prewarm(models);
    char line[64];
    std::snprintf(line, sizeof line, "%.2f", models.compilationDuration);
    logger.info(std::string("Fallback download + compile completed in ") + line + "s at " + folder.string());
  } catch (const std::exception& error) {
    logger.error(std::string("Fallback offline diarizer model load failed: ") + error.what());
    // There is no third attempt; the caller gets the second error, the first one only reaches the
    // log.
    throw;
  }
}

// Runs each model stack once on dummy input. Standard exceptions are caught and logged at debug
// level, so a failed warm-up neither sends prepareModels into its fallback nor uninstalls the
// models. The two halves have separate try blocks, so the second runs even if the first fails.
void OfflineDiarizerManager::prewarm(const OfflineDiarizerModels& models) const {
  const AppLogger logger("OfflineDiarizer");
  const auto window = config_.samplesPerWindow();
  char line[64];
  auto start = Clock::now();
  try {
    platform::MultiArray silence({1, 1, window}, platform::MultiArrayDataType::float32);
    models.segmentationModel->prediction(
        platform::DictionaryFeatureProvider({{SpeakerFeatureNames::audio, silence}}));
    std::snprintf(line, sizeof line, "%.3f", secondsSince(start));
    logger.debug(std::string("Segmentation model prewarmed in ") + line + "s");
  } catch (const std::exception& error) {
    logger.debug(std::string("Segmentation prewarm skipped: ") + error.what());
  }
  start = Clock::now();
  try {
    const OfflineEmbeddingExtractor extractor(models.fbankModel, models.embeddingModel,
                                              PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
    // The smallest segmentation the extractor can be given: one chunk with one frame and one
    // speaker of full weight, starting at 0 s.
    SegmentationOutput one;
    one.logProbs = {{{0.0F}}};
    one.speakerWeights = {{{1.0F}}};
    one.numChunks = 1;
    one.numFrames = 1;
    one.numSpeakers = 1;
    one.chunkOffsets = {0.0};
    // The single frame spans the whole window, for example 10 s for a 10 s window. The floor keeps
    // the duration positive, because prepareModels can be called before the configuration has been
    // validated.
    one.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
    extractor.extractEmbeddings(std::vector<float>(static_cast<std::size_t>(window), 0.0F), one);
    std::snprintf(line, sizeof line, "%.3f", secondsSince(start));
    logger.debug(std::string("Embedding stack prewarmed in ") + line + "s");
  } catch (const std::exception& error) {
    logger.debug(std::string("Embedding prewarm skipped: ") + error.what());
  }
}

DiarizationResult OfflineDiarizerManager::process(const std::filesystem::path& file,
                                                  const ProgressCallback& progress) {
  auto made =
      AudioSourceFactory().makeDiskBackedSource(file, static_cast<int>(config_.segmentation.sampleRate));
  auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(made.source));
  // Cleanup waits until clustering is over, since the prepared result still holds the source, and
  // it runs on failure too before the error is passed on.
  try {
    auto result = cluster(prepare(source, made.loadDuration, progress));
    source->cleanup();
    return result;
  } catch (...) {
    source->cleanup();
    throw;
  }
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> audio,
                                                  const ProgressCallback& progress) {
  return cluster(prepare(std::move(audio), progress));
}

DiarizationResult OfflineDiarizerManager::process(std::shared_ptr<const AudioSampleSource> audioSource,
                                                  double audioLoadingSeconds,
                                                  const ProgressCallback& progress) {
  return cluster(prepare(std::move(audioSource), audioLoadingSeconds, progress));
}

PreparedDiarization OfflineDiarizerManager::prepare(std::vector<float> audio,
                                                    const ProgressCallback& progress) {
  // The samples are already in memory, so the loading time is reported as 0.
  return prepare(std::make_shared<ArrayAudioSampleSource>(std::move(audio)), 0, progress);
}

PreparedDiarization OfflineDiarizerManager::prepare(std::shared_ptr<const AudioSampleSource> audioSource,
                                                    double audioLoadingSeconds,
                                                    const ProgressCallback& progress) {
  const AppLogger logger("OfflineDiarizer");
  config_.validate();
  if (!models_) prepareModels();
  if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
  if (!audioSource) throw OfflineDiarizationError::processingFailed("no audio source");
  // While both stages run they share the cores other processes leave free; once segmentation
  // is done, embedding may use them all. Until embedding has its first batch of windows, which
  // segmentation's first batch makes, segmentation's calls may take them all: at half, two of
  // four cores sat idle for the first half second.
  const auto threadLimit = std::make_shared<std::atomic<int>>(std::max(1, platform::freeCores() / 2));
  const auto embeddingBegun = std::make_shared<std::atomic<bool>>(false);
  const auto limited = [&](std::shared_ptr<platform::Model> model) -> std::shared_ptr<platform::Model> {
    return std::make_shared<offline_detail::SharedThreadLimitModel>(std::move(model), threadLimit);
  };
  // The limiting wrappers go into a local copy. models_ keeps the plain models, so repeated calls
  // do not stack wrappers and cluster runs without this limit.
  OfflineDiarizerModels models = *models_;
  models.segmentationModel = limited(models.segmentationModel);
  models.fbankModel = limited(models.fbankModel);
  models.embeddingModel = limited(models.embeddingModel);
  models.pldaRhoModel = limited(models.pldaRhoModel);
  const OfflineDiarizerConfig config = config_;
  // Taken after the models are in place, so prepareWallSeconds does not include loading them.
  const auto start = Clock::now();
  const std::int64_t step = config.samplesPerStep();
  // Rounds up: 25 samples at a step of 10 give (25 + 9) / 10 = 3. Empty audio gives 0, raised to 1
  // so that progress never has a total of 0.
  const std::int64_t estimatedChunks =
      std::max<std::int64_t>(1, (audioSource->sampleCount() + step - 1) / step);
  auto [stream, continuation] = AsyncStream<SegmentationChunk>::make();

  struct SegmentationResult {
    SegmentationOutput output;
    double seconds = 0;
  };
  struct EmbeddingResult {
    std::vector<TimedEmbedding> embeddings;
    double seconds = 0;
  };
  // The threads capture these promises and the locals above by reference. All of them must stay
  // declared before the jthreads, whose destructors request a stop and join before the locals are
  // destroyed, also when an exception leaves prepare.
  std::promise<SegmentationResult> segmentationPromise;
  std::promise<EmbeddingResult> embeddingPromise;
  auto segmentationFuture = segmentationPromise.get_future();
  auto embeddingFuture = embeddingPromise.get_future();

  std::jthread segmentation([&, continuation = continuation](std::stop_token stop) {
    try {
      const auto begun = Clock::now();
      const auto handler = [&](const SegmentationChunk& chunk) {
        // Chunk indices start at 0, so the first chunk reports 1. A slow callback delays the
        // chunk's way to the embedding thread, because the yield comes after it.
        if (progress) progress(chunk.chunkIndex + 1, estimatedChunks);
        continuation.yield(chunk);
        return SegmentationChunkContinuation::proceed;
      };
      const OfflineSegmentationProcessor processor(callsAtOnce(
          threadLimit, platform::threadCountOf(models.segmentationModel->configuration()), embeddingBegun));
      auto output = processor.process(*audioSource, *models.segmentationModel, config, handler, stop);
      // Lifted before the stream is finished, so embedding already sees the full share when it
      // learns that no more chunks will come.
      threadLimit->store(0);
      continuation.finish();
      segmentationPromise.set_value({std::move(output), secondsSince(begun)});
    } catch (...) {
      // The same order on failure. Failing the stream ends the wait of the embedding thread, and
      // the promise carries the error to the caller; an exception leaving the thread function
      // would terminate the process.
      threadLimit->store(0);
      continuation.fail(std::current_exception());
      segmentationPromise.set_exception(std::current_exception());
    }
  });
  std::jthread embedding([&, stream = stream](std::stop_token stop) {
    try {
      // Built inside the try block so that a failing constructor also reaches the promise. No
      // begun flag is passed to callsAtOnce, so embedding takes the halved number from its first
      // call for as long as segmentation runs.
      const OfflineEmbeddingExtractor extractor(
          models.fbankModel, models.embeddingModel, PLDATransform(models.pldaRhoModel, models.pldaPsi),
          config, callsAtOnce(threadLimit, platform::threadCountOf(models.embeddingModel->configuration())));
      const auto begun = Clock::now();
      auto embeddings =
          extractor.extractEmbeddings(*audioSource, stream, stop, [&] { embeddingBegun->store(true); });
      embeddingPromise.set_value({std::move(embeddings), secondsSince(begun)});
    } catch (...) {
      embeddingPromise.set_exception(std::current_exception());
    }
  });

  SegmentationResult segmented;
  EmbeddingResult embedded;
  try {
    // Segmentation is awaited first, so if both stages fail, its error is the one thrown.
    segmented = segmentationFuture.get();
  } catch (...) {
    embedding.request_stop();
    segmentation.request_stop();
    // Embedding is left to settle before unwinding; its own result or error is not read.
    embeddingFuture.wait();
    throw;
  }
  try {
    embedded = embeddingFuture.get();
  } catch (...) {
    segmentation.request_stop();
    continuation.fail(std::current_exception());
    throw;
  }
  logger.debug("Segmentation completed in " + detail::shortestText(segmented.seconds) + "s (async)");
  logger.debug("Embedding extraction produced " + std::to_string(embedded.embeddings.size()) +
               " vectors in " + detail::shortestText(embedded.seconds) + "s (async)");
  PreparedDiarization prepared;
  prepared.audioSource = audioSource;
  prepared.segmentation = std::move(segmented.output);
  prepared.timedEmbeddings = std::move(embedded.embeddings);
  prepared.audioLoadingSeconds = audioLoadingSeconds;
  prepared.segmentationSeconds = segmented.seconds;
  prepared.embeddingExtractionSeconds = embedded.seconds;
  // The stages overlap, so this can be less than the sum of their two durations.
  prepared.prepareWallSeconds = secondsSince(start);
  return prepared;
}

// Being const, it cannot load models and throws instead. The prepared data is only read, so it can
// be clustered again without repeating the two model stages.
DiarizationResult OfflineDiarizerManager::cluster(const PreparedDiarization& prepared) const {
  if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
  return OfflineClusteringStage(config_, *models_).cluster(prepared);
}

}  // namespace rivulet
