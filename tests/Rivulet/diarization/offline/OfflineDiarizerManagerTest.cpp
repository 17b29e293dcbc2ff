/*
 * Drives the offline diarizer manager through whole runs, using scripted or fake models and
 * synthetic recordings whose speaker turns are known in advance. A test hands models to
 * `initialize` or gives the constructor a loader callback, then calls `prepare`, `process` or
 * `cluster`. Results are scored against the reference turns, or checked through counters and
 * wrapper models that note how predictions were made. The first segmentation prediction is a
 * warm-up, so the models that count calls let it through before they act.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Rivulet/audio/AudioSourceError.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "Rivulet/diarization/scoring/RttmReader.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "tests/Rivulet/diarization/offline/ScriptedOfflineModels.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace rivulet {
namespace {

using namespace offline_testing;
using Kind = OfflineDiarizationError::Kind;

std::vector<DERSpeakerSegment> hypothesis(const DiarizationResult& result) {
  std::vector<DERSpeakerSegment> out;
  for (const auto& s : result.segments)
    out.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
  return out;
}

// About a minute of three voices taking turns, with pauses.
Recording threeSpeakers() {
  // Pairs are a speaker index and a length in seconds, with -1 for a pause. They add up to 55 s, 3
  // s of it pauses; speakers 0, 1 and 2 talk for 18, 16 and 18 s. The window count that a later
  // test relies on follows from this total.
  return makeRecording({{0, 5},
                        {1, 4},
                        {-1, 1},
                        {2, 6},
                        {0, 3},
                        {1, 5},
                        {-1, 0.5},
                        {2, 4},
                        {0, 4},
                        {1, 3},
                        {-1, 1.5},
                        {2, 5},
                        {0, 6},
                        {1, 4},
                        {2, 3}});
}

// RTTM text of the segments, as the `der` tool reads it.
std::string rttm(const std::vector<DERSpeakerSegment>& segments) {
  std::string text;
  for (const auto& s : segments) {
    // snprintf cuts a line that does not fit in 160 bytes, and its newline with it, so speaker
    // names have to stay short.
    char line[160];
    // RTTM holds a start and a duration, not an end: a turn from 5 to 9 s becomes "5.000 4.000".
    // The recording name is the same on each line, so the parsed text is expected to hold a single
    // recording.
    std::snprintf(line, sizeof line, "SPEAKER three 1 %.3f %.3f <NA> <NA> %s <NA> <NA>\n", s.start,
                  s.end - s.start, s.speaker.c_str());
    text += line;
  }
  return text;
}

// Owns a folder for one scope. The destructor deletes it with its contents, also when an ASSERT
// returns early or an exception leaves the test. The process id keeps concurrent test processes
// apart, the atomic counter the folders within one process.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    path = std::filesystem::temp_directory_path() /
           ("offline-diarizer-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  static inline std::atomic<int> counter{0};
};

TEST(OfflineDiarizerManager, SeparatesThreeScriptedSpeakers) {
  const auto recording = threeSpeakers();
  OfflineDiarizerManager manager;
  manager.initialize(scriptedModels().models());
  const auto result = manager.process(recording.samples);

  std::set<std::string> speakers;
  for (const auto& s : result.segments) speakers.insert(s.speakerId());
  EXPECT_EQ(speakers, (std::set<std::string>{"S1", "S2", "S3"}));
  // Scored as the `der` tool scores it: both sides through RTTM text.
  const auto reference = RttmReader::parse(rttm(recording.reference), "reference");
  const auto hypothesised = RttmReader::parse(rttm(hypothesis(result)), "hypothesis");
  ASSERT_EQ(reference.size(), 1u);
  ASSERT_EQ(hypothesised.size(), 1u);
  const auto der = DiarizationDER::compute(reference[0].segments, hypothesised[0].segments, 0.01);
  EXPECT_LT(der.der, 0.05) << "miss " << der.miss << " false alarm " << der.falseAlarm << " confusion "
                           << der.confusion;
  ASSERT_TRUE(result.speakerDatabase);
  EXPECT_EQ(result.speakerDatabase->size(), 3u);
  ASSERT_TRUE(result.timings);
  EXPECT_GE(result.timings->postProcessingSeconds(), 0);
  EXPECT_DOUBLE_EQ(result.timings->modelCompilationSeconds(), 0.25);
}

// The recording lasts 4 s with a single 3 s turn in the middle. Exactly one segment is expected,
// so neither the silence at the edges nor a split turn may add another.
TEST(OfflineDiarizerManager, ARecordingShorterThanOneWindowStillGivesItsSpeaker) {
  const auto recording = makeRecording({{-1, 0.5}, {1, 3.0}, {-1, 0.5}});
  OfflineDiarizerManager manager;
  manager.initialize(scriptedModels().models());
  const auto result = manager.process(recording.samples);
  ASSERT_EQ(result.segments.size(), 1u);
  const auto der = DiarizationDER::compute(recording.reference, hypothesis(result));
  EXPECT_LT(der.der, 0.05);
}

TEST(OfflineDiarizerManager, SilenceHasNoSpeechAndClusteringNeedsModels) {
  OfflineDiarizerManager manager;
  manager.initialize(scriptedModels().models());
  // The error is caught by hand because its kind matters as well as its type. If nothing is
  // thrown, ADD_FAILURE marks the test as failed; an exception of another type escapes and fails
  // it too.
  try {
    manager.process(std::vector<float>(16000 * 12, 0.0F));
    ADD_FAILURE() << "silence was diarized";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), Kind::noSpeechDetected);
  }
  try {
    manager.process(std::vector<float>{});
    ADD_FAILURE() << "an empty recording was diarized";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), Kind::noSpeechDetected);
  }
  // This manager never receives models. Two default embeddings make the input non-empty, so the
  // error expected is the one about models and not one about missing speech.
  const OfflineDiarizerManager empty;
  PreparedDiarization prepared;
  prepared.timedEmbeddings.resize(2);
  try {
    empty.cluster(prepared);
    ADD_FAILURE() << "clustered without models";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(std::string(error.what()), "Model not loaded: offline-diarizer");
  }
}

// The loader counts its calls, and zero loads shows that the configuration is checked first. That
// order spares the user a costly model load before an error that was already certain.
TEST(OfflineDiarizerManager, InvalidConfigurationFailsBeforeAnyModelIsLoaded) {
  int loads = 0;
  OfflineDiarizerConfig config;
  config.embedding.batchSize = 40;
  OfflineDiarizerManager manager(config, [&](const auto&, const auto&) {
    ++loads;
    return scriptedModels().models();
  });
  try {
    manager.process(threeSpeakers().samples);
    ADD_FAILURE() << "no error";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), Kind::invalidBatchSize);
  }
  EXPECT_EQ(loads, 0);
}

// With one failure the second load succeeds and the models are kept; with two, the caller gets the
// second load's error and the manager stays without models. Both cases stop at two loads, so there
// is no third try.
TEST(OfflineDiarizerManager, AFailedLoadPurgesTheRepositoryAndTriesOnceMore) {
  struct Case {
    const char* name;
    int failures;  // loads that fail before one succeeds
    bool loaded;
  };
  for (const Case& c : {Case{"first load fails", 1, true}, Case{"both loads fail", 2, false}}) {
    SCOPED_TRACE(c.name);
    TempFolder store;
    const auto repository = store.path / "speaker-diarization";
    int loads = 0;
    bool purgedBeforeRetry = false;
    OfflineDiarizerManager manager({}, [&](const std::filesystem::path& directory, const auto&) {
      EXPECT_EQ(directory, store.path.lexically_normal());
      // The flag is set again on each load after the first, so it describes the latest one. The
      // folder with its "stale" entry exists before the first load; finding it gone here means
      // that the manager deleted it between the loads.
      if (++loads > 1) purgedBeforeRetry = !std::filesystem::exists(repository);
      if (loads <= c.failures) throw std::runtime_error("load " + std::to_string(loads) + " failed");
      return scriptedModels().models();
    });
    std::filesystem::create_directories(repository / "stale");
    if (c.loaded) {
      manager.prepareModels(store.path);
      EXPECT_TRUE(manager.hasModels());
    } else {
      // The inner catch checks the message and then rethrows, so that EXPECT_THROW can still see
      // the exception and check its type.
      EXPECT_THROW(
          {
            try {
              manager.prepareModels(store.path);
            } catch (const std::runtime_error& error) {
              EXPECT_STREQ(error.what(), "load 2 failed");
              throw;
            }
          },
          std::runtime_error);
      EXPECT_FALSE(manager.hasModels());
    }
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(purgedBeforeRetry);
    // Present models are not loaded again unless a reload is forced, which purges first.
    if (c.loaded) {
      manager.prepareModels(store.path);
      EXPECT_EQ(loads, 2);
      // The earlier retry has removed this folder, so it is made again. Without it the flag would
      // be true on the third load even if a forced reload purged nothing.
      std::filesystem::create_directories(repository);
      manager.prepareModels(store.path, std::nullopt, true);
      EXPECT_EQ(loads, 3);
      EXPECT_TRUE(purgedBeforeRetry);
    }
  }
}

TEST(OfflineDiarizerManager, ModelsAreLoadedOnFirstUseAndProgressCountsWindows) {
  int loads = 0;
  OfflineDiarizerManager manager({}, [&](const auto&, const auto&) {
    ++loads;
    return scriptedModels().models();
  });
  const auto recording = makeRecording({{0, 20}, {1, 20}, {2, 20}});  // 960000 samples
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto prepared = manager.prepare(
      recording.samples, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(progress.size(), 30u);
  // Progress must come in order, without gaps or repeats: (1, 30), (2, 30) up to (30, 30). The
  // total is already known at the first report. Sixty seconds giving 30 windows means one for
  // every 2 s of audio.
  for (std::size_t i = 0; i < progress.size(); ++i)
    EXPECT_EQ(progress[i], (std::pair<std::int64_t, std::int64_t>(i + 1, 30)));
  EXPECT_EQ(prepared.segmentationChunkCount(), 30);
  EXPECT_GT(prepared.embeddingCount(), 0);
  manager.process(recording.samples);
  EXPECT_EQ(loads, 1);
}

using testing_support::ForwardingModel;

// Forwards predictions to a model, noting the operator thread limit each ran under.
class LimitRecordingModel : public ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;
  using ForwardingModel::prediction;
  // Overriding one overload would hide the base class's others, hence the using declaration above.
  // The lock covers just the note and is released before forwarding, so the wrapper does not force
  // predictions to run one after another.
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    {
      const std::lock_guard lock(mutex_);
      limits_.push_back(platform::ModelCallThreadLimit::current());
    }
    return ForwardingModel::prediction(input);
  }
  // Returns a copy taken under the lock. Two calls give two separate vectors, so iterators from
  // one must not be compared with those of another.
  std::vector<int> limits() {
    const std::lock_guard lock(mutex_);
    return limits_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> limits_;
};

TEST(OfflineDiarizerManager, TheStagesShareTheCoresWhileBothRun) {
  const auto scripted = scriptedModels();
  auto segmentation = std::make_shared<LimitRecordingModel>(scripted.segmentation);
  auto embedding = std::make_shared<LimitRecordingModel>(scripted.embedding);
  auto plda = std::make_shared<LimitRecordingModel>(scripted.pldaRho);
  OfflineDiarizerManager manager;
  manager.initialize({segmentation, scripted.fbank, embedding, plda, std::vector<double>(128, 2.0), 0});
  // Fewer windows than one filter-bank batch: every mask is embedded once the stream has ended.
  manager.prepare(makeRecording({{0, 12}, {1, 12}, {2, 12}}).samples);
  // hardware_concurrency may return 0 when the count is unknown, and 1 / 2 is 0 as well, so the
  // share is kept at 1 or more. With 8 hardware threads, each segmentation call must run under a
  // limit from 1 to 4.
  const int half = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
  ASSERT_FALSE(segmentation->limits().empty());
  for (const int limit : segmentation->limits()) {
    EXPECT_GE(limit, 1);
    EXPECT_LE(limit, half);
  }
  // Once segmentation is done, embedding runs without the shared limit: windows side by side
  // on one thread each, however busy the machine is, where a prediction would take more than
  // one; PLDA beside them on one thread too.
  ASSERT_GE(embedding->limits().size(), 2u);
  // Just the last recorded limit is compared, because earlier entries include the warm-up. The
  // expected value is 1 where a prediction would by default use several threads, and 0 where it
  // would use one anyway.
  const int sideBySide = platform::defaultThreadCount() > 1 ? 1 : 0;
  EXPECT_EQ(embedding->limits().back(), sideBySide);
  EXPECT_EQ(plda->limits().back(), sideBySide);
}

// Holds each of the first `gathered` predictions after the warm-up until all of them run at
// once, so a driver running fewer side by side never gets past them.
class GatheringModel : public ForwardingModel {
 public:
  // `gathered` must not exceed the number of predictions that follow the warm-up, or the calls
  // already waiting are never released.
  GatheringModel(std::shared_ptr<platform::Model> model, int gathered)
      : ForwardingModel(std::move(model)), gathered_(gathered) {}
  using ForwardingModel::prediction;
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    {
      std::unique_lock lock(mutex_);
      // Call 1 is the warm-up and passes. With gathered_ = 4, calls 2 to 5 wait for one another
      // and call 6 onwards passes freely.
      if (++calls_ > 1 && calls_ <= gathered_ + 1) {
        ++inside_;
        gathered_all_.notify_all();
        // Waiting releases the mutex, which lets the next call in to raise inside_. The last
        // arrival finds the condition true and goes straight on, while its notify wakes the
        // others. inside_ is never lowered, so a thread that wakes late still sees the full count.
        gathered_all_.wait(lock, [&] { return inside_ == gathered_; });
      }
    }
    return ForwardingModel::prediction(input);
  }

 private:
  int gathered_;
  std::mutex mutex_;
  std::condition_variable gathered_all_;
  int calls_ = 0, inside_ = 0;
};

// Embedding waits for a batch of windows that segmentation's first batch makes: until then
// segmentation's calls run as many side by side as one call's threads, not half as many.
TEST(OfflineDiarizerManager, SegmentationTakesTheCoresUntilEmbeddingHasItsFirstBatch) {
  const int threadsPerCall = platform::defaultThreadCount();
  if (threadsPerCall < 2) GTEST_SKIP() << "one thread per call: nothing to share";
  const auto scripted = scriptedModels();
  OfflineDiarizerManager manager;
  manager.initialize({std::make_shared<GatheringModel>(scripted.segmentation, threadsPerCall), scripted.fbank,
                      scripted.embedding, scripted.pldaRho, std::vector<double>(128, 2.0), 0});
  // About 28 windows, four to a call: never gets past the first calls with half as many.
  const auto prepared = manager.prepare(threeSpeakers().samples);
  EXPECT_GT(prepared.embeddingCount(), 0);
}

TEST(OfflineDiarizerManager, ASegmentationFailureEndsPreparationWithThatError) {
  auto scripted = scriptedModels();
  int predictions = 0;
  // The fake keeps the scripted model's description, so its inputs and outputs look the same to
  // the manager and just the predictions differ.
  scripted.segmentation = std::make_shared<testing_support::FakeModel>(
      scripted.segmentation->modelDescription(),
      [&](const platform::FeatureProvider&, auto*) -> platform::FeatureDictionary {
        // The warm-up passes; the first real batch fails.
        if (++predictions > 1) throw std::runtime_error("segmentation broke");
        platform::MultiArray scores({1, kFrames, 7}, platform::MultiArrayDataType::float32);
        return {{"segments", scores}};
      });
  OfflineDiarizerManager manager;
  manager.initialize(scripted.models());
  try {
    manager.prepare(threeSpeakers().samples);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    // The text must arrive as thrown, without a prefix such as "Processing failed:", even though
    // segmentation and embedding run as separate stages.
    EXPECT_STREQ(error.what(), "segmentation broke");
  }
}

TEST(OfflineDiarizerManager, ExportsAndExposesTheEmbeddingsWithTheirClusters) {
  TempFolder folder;
  OfflineDiarizerConfig config;
  config.exportOptions.embeddingsPath = (folder.path / "embeddings.json").string();
  config.exposeChunkEmbeddings = true;
  OfflineDiarizerManager manager(config);
  manager.initialize(scriptedModels().models());
  const auto result = manager.process(threeSpeakers().samples);
  std::ifstream in(folder.path / "embeddings.json");
  const auto json = nlohmann::json::parse(in);
  ASSERT_TRUE(result.chunkEmbeddings);
  // The loop below indexes both lists with the same i, so a difference in size has to end the test
  // here.
  ASSERT_EQ(json.size(), result.chunkEmbeddings->size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    EXPECT_EQ(json[i]["embedding256"].size(), 256u);
    EXPECT_EQ(json[i]["rho128"].size(), 128u);
    // Clusters in the file count from 0 and speaker ids from 1, so cluster 0 belongs to "S1".
    EXPECT_EQ("S" + std::to_string(json[i]["cluster"].get<int>() + 1),
              (*result.chunkEmbeddings)[i].speakerId);
  }
  // The folder "missing" is never created, so the file cannot be opened. The diarization itself
  // would succeed, which makes the failed export the one reason for an error.
  config.exportOptions.embeddingsPath = (folder.path / "missing" / "embeddings.json").string();
  OfflineDiarizerManager failing(config);
  failing.initialize(scriptedModels().models());
  try {
    failing.process(threeSpeakers().samples);
    ADD_FAILURE() << "no error";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), Kind::exportFailed);
  }
}

TEST(OfflineDiarizerManager, AFileIsConvertedOnceAndItsTemporarySamplesAlwaysRemoved) {
  testing_support::TemporaryDirectory inputs, scratch;
  testing_support::ScopedEnvironment environment;
  // Temporary files are looked up through TMPDIR, so pointing it at scratch makes leftovers
  // visible. The tone file lives in a separate folder, since it would otherwise make scratch look
  // used.
  environment.set("TMPDIR", scratch.path().string());
  testing_support::writeToneFile(inputs / "tone.wav", platform::AudioFileType::wav, 16000, 1, 16000 * 4);
  const auto scratchIsEmpty = [&] { return std::filesystem::is_empty(scratch.path()); };

  OfflineDiarizerManager manager;
  manager.initialize(scriptedModels().models());
  const auto result = manager.process(inputs / "tone.wav");
  EXPECT_FALSE(result.segments.empty());
  EXPECT_TRUE(scratchIsEmpty());

  EXPECT_THROW(manager.process(inputs / "missing.wav"), AudioSourceError);
  EXPECT_TRUE(scratchIsEmpty());

  OfflineDiarizerConfig invalid;
  invalid.clustering.threshold = 3;
  OfflineDiarizerManager refusing(invalid);
  // `initialize` accepts the models despite the threshold of 3; the refusal is expected from
  // `process`, and it too must leave scratch empty.
  refusing.initialize(scriptedModels().models());
  EXPECT_THROW(refusing.process(inputs / "tone.wav"), OfflineDiarizationError);
  EXPECT_TRUE(scratchIsEmpty());
}

}  // namespace
}  // namespace rivulet
