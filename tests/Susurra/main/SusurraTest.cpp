// The main object over a tiny model set on disk: its state machine, loading failures, and
// transcriptions of arrays, chunked arrays, batches and files end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/core/CancellationError.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"
#include "tests/support/http/HubTestServer.hpp"
#include "tests/support/whisper/TinyWhisperModelSet.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using tallow::ModelState;

// One second of audio at 16 kHz. The same figure sizes the window of the model set, so
// speech(kWindow) fills exactly one window and speech(8000) fills half of one.
constexpr std::int64_t kWindow = 16000;

// GoogleTest builds a new fixture for every test, so each one gets its own folder with a freshly
// written model set. A test may therefore corrupt or delete model files without disturbing its
// neighbours.
class SusurraTest : public ::testing::Test {
 protected:
  // With downloading off, the models come from the fixture's folder. Tests copy this and change
  // single fields before creation, since the configuration is read by create.
  SusurraConfig config() {
    SusurraConfig c;
    c.modelFolder = folder.path().string();
    c.verbose = false;
    c.download = false;
    return c;
  }
  void SetUp() override { testing_support::whisper::writeTinyWhisperModelSet(folder.path(), "Hi", kWindow); }

  testing_support::TemporaryDirectory folder;
};

// Records reported states in order. The callback keeps a pointer to this object, so the log has to
// stay in place for as long as states can be reported to it; the mutex lets reports come from any
// thread.
struct StateLog {
  std::mutex mutex;
  std::vector<ModelState> states;
  Susurra::ModelStateCallback callback() {
    return [this](std::optional<ModelState>, ModelState state) {
      std::lock_guard lock(mutex);
      states.push_back(state);
    };
  }
};

// Decoding options that decode windows down to a tenth of a second (the tiny window is 1 s).
DecodingOptions shortWindows() {
  DecodingOptions options;
  options.windowClipTime = 0.1f;
  return options;
}

// Lengths are in samples at 16000 per second, so speech(4000) is a quarter of a second.
std::vector<float> speech(std::size_t samples) { return testing_support::tone(300, 16000, samples, 0.3f); }

TEST_F(SusurraTest, BuildsLoadsUnloadsAndReloadsThroughItsStates) {
  auto c = config();
  // Prewarming is asked for on top of the normal load, so creation has to go through both and
  // still end in loaded.
  c.prewarm = true;
  auto whisper = Susurra::create(c);
  EXPECT_EQ(whisper->modelState(), ModelState::loaded);
  ASSERT_TRUE(whisper->tokenizer());
  EXPECT_EQ(whisper->textDecoder()->tokenizer(), whisper->tokenizer());
  EXPECT_TRUE(whisper->textDecoder()->isModelMultilingual());
  EXPECT_EQ(whisper->tokenizerFolder(), std::nullopt);
  EXPECT_GT(whisper->currentTimings().prewarmLoadTime, 0);
  // The prewarm time counts as part of the loading time, so the total can't be smaller than it.
  EXPECT_GE(whisper->currentTimings().modelLoading, whisper->currentTimings().prewarmLoadTime);
  // The logger is one shared object. A configuration with verbose off sets its level to none, for
  // other users of the logger as well.
  EXPECT_EQ(tallow::Logging::shared().logLevel(), tallow::Logging::LogLevel::none);

  StateLog log;
  // The callback is attached after creation, so the states of the initial prewarm and load are
  // missing from the log and it begins with unloading.
  whisper->setModelStateCallback(log.callback());
  const auto tokenizer = whisper->tokenizer();
  whisper->unloadModels();
  // An absent window length is how the tests see that the mel model has been released; it has one
  // only while loaded.
  EXPECT_EQ(whisper->featureExtractor()->windowSamples(), std::nullopt);
  whisper->loadModels();
  EXPECT_EQ(whisper->tokenizer(), tokenizer) << "the tokenizer is loaded once";
  whisper->prewarmModels();
  // Unload, load and prewarm each report a state on entry and one on completion, giving six in
  // all. Comparing the whole list also rules out extra or repeated reports.
  EXPECT_EQ(log.states,
            (std::vector<ModelState>{ModelState::unloading, ModelState::unloaded, ModelState::loading,
                                     ModelState::loaded, ModelState::prewarming, ModelState::prewarmed}));
  // A prewarmed object loads again before it transcribes.
  auto results = whisper->transcribe(speech(8000));
  EXPECT_EQ(whisper->modelState(), ModelState::loaded);
  ASSERT_EQ(results.size(), 1u);

  // Setting the tokenizer must reach the decoder too, even when it is null; otherwise the two
  // would work with different tokenizers.
  whisper->setTokenizer(nullptr);
  EXPECT_EQ(whisper->textDecoder()->tokenizer(), nullptr);
  AudioInputOptions options;
  options.channelMode = ChannelMode::specificChannel(1);
  whisper->setAudioInputConfig(options);
  EXPECT_EQ(whisper->audioInputOptions().channelMode, ChannelMode::specificChannel(1));
}

TEST_F(SusurraTest, ConfigurationDecidesWhatIsLoaded) {
  auto c = config();
  c.load = false;
  // Without a tokenizer folder the download base takes its place, as the expectation on
  // tokenizerFolder below shows. In the first test neither was set and the result was empty.
  c.tokenizerFolder = std::nullopt;
  c.downloadBase = folder / "base";
  auto decoder = std::make_shared<TextDecoder>();
  c.textDecoder = decoder;
  // A list that is set but empty is a choice of its own: the supplied decoder must end up with no
  // filters.
  c.logitsFilters = std::vector<std::shared_ptr<LogitsFiltering>>{};
  auto whisper = Susurra::create(c);
  EXPECT_EQ(whisper->modelState(), ModelState::unloaded);
  EXPECT_EQ(whisper->modelFolder(), folder.path());
  EXPECT_EQ(whisper->tokenizerFolder(), folder / "base");
  EXPECT_EQ(whisper->textDecoder(), decoder);
  EXPECT_TRUE(decoder->logitsFilters().empty());
}

TEST_F(SusurraTest, AFailedLoadLeavesNothingLoaded) {
  // Loading is switched off at creation so that the callback is in place before the first attempt
  // and the log covers both failing loads from their start.
  auto whisper = Susurra::create([&] {
    auto c = config();
    c.load = false;
    return c;
  }());
  StateLog log;
  whisper->setModelStateCallback(log.callback());

  // The decoder cannot be read, after the mel model has been loaded.
  testing_support::writeFile(folder / "TextDecoder.mlmodelc/model.pt", "not a model");
  // Any exception will do here, because what a corrupt model file raises depends on the code that
  // reads it. What counts is the state left behind.
  EXPECT_ANY_THROW(whisper->loadModels());
  EXPECT_EQ(whisper->modelState(), ModelState::unloaded);
  EXPECT_EQ(whisper->featureExtractor()->windowSamples(), std::nullopt) << "the mel model was released";

  // The decoder file is still corrupt at this point, so the message checked below also shows that
  // the missing encoder is reported ahead of it.
  fs::remove_all(folder / "AudioEncoder.mlmodelc");
  try {
    whisper->loadModels();
    FAIL() << "a missing model must fail";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.message(), "Model file not found at " + (folder / "AudioEncoder.mlmodelc").string());
  }
  // Both attempts must fall back from loading to unloaded. If the state stuck at loading, a later
  // load could not be told apart from one in progress.
  EXPECT_EQ(log.states, (std::vector<ModelState>{ModelState::loading, ModelState::unloaded,
                                                 ModelState::loading, ModelState::unloaded}));
  // The encoder folder is still gone, so a transcription can't get its models and has to throw
  // instead of returning an empty list.
  EXPECT_THROW(whisper->transcribe(speech(100)), WhisperError);
}

TEST_F(SusurraTest, TranscribesAnArrayEndToEnd) {
  auto whisper = Susurra::create(config());
  std::vector<TranscriptionSegment> reported;
  // Atomic so that the count stays right if progress is reported from another thread.
  std::atomic<int> progressReports{0};
  auto results = whisper->transcribe(
      speech(kWindow), 16000, shortWindows(),
      [&](const TranscriptionProgress&) -> std::optional<bool> {
        ++progressReports;
        // An empty answer expresses no wish to stop, so decoding runs on to the full text.
        return std::nullopt;
      },
      [&](const std::vector<TranscriptionSegment>& segments) {
        reported.insert(reported.end(), segments.begin(), segments.end());
      });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->text(), "Hi");
  EXPECT_EQ(results[0]->language(), "en");
  ASSERT_FALSE(reported.empty());
  const auto segments = results[0]->segments();
  ASSERT_FALSE(segments.empty());
  // The callback sees the recording's time line; the result keeps the array's.
  EXPECT_EQ(reported[0].seek, segments[0].seek + 16000);
  EXPECT_FLOAT_EQ(reported[0].start, segments[0].start + 1.0f);
  EXPECT_GT(progressReports.load(), 0);

  // A finished or cancelled run leaves a fresh progress object for the next one.
  auto before = whisper->progress();
  whisper->transcribe(speech(kWindow), shortWindows());
  EXPECT_NE(whisper->progress(), before);
  // A total of zero units shows that the new object has not taken over the counts of the finished
  // run.
  EXPECT_EQ(whisper->progress()->totalUnitCount(), 0);
  before = whisper->progress();
  std::stop_source stop;
  // The stop is requested before the call, so the cancellation doesn't depend on how quickly the
  // run would otherwise end.
  stop.request_stop();
  EXPECT_THROW(whisper->transcribe(speech(kWindow), shortWindows(), {}, {}, stop.get_token()),
               platform::CancellationError);
  EXPECT_NE(whisper->progress(), before);

  const auto [language, probabilities] = whisper->detectLanguage(speech(4000));
  EXPECT_EQ(language, "en");
  // The reported language must carry the highest probability. Equal values are accepted, and the
  // code is printed for any language that exceeds it.
  for (const auto& [code, value] : probabilities) EXPECT_LE(value, probabilities.at("en")) << code;
}

// Fails the transcription of every array that starts with a marker sample.
class FailingChunks : public Susurra {
 public:
  // Configuration and initialization run after the constructor has finished, so virtual calls made
  // during them already reach the overrides of this class. Configuration comes first, then
  // initialization, which may load the models.
  static std::shared_ptr<FailingChunks> make(const SusurraConfig& config) {
    std::shared_ptr<FailingChunks> object(new FailingChunks());
    object->applyConfiguration(config);
    object->initialize(config);
    return object;
  }
  // Every array and every chunk of a longer array passes through this method, which is what lets
  // one marked sample fail a single piece of work. The emptiness check must come before the first
  // element is read; unmarked audio goes on to the base class unchanged.
  TranscriptionResults runTranscribeTask(const std::vector<float>& audioArray,
                                         const std::optional<DecodingOptions>& options,
                                         const TranscriptionCallback& callback,
                                         const SegmentDiscoveryCallback& segmentCallback,
                                         std::stop_token stop) override {
    if (!audioArray.empty() && audioArray[0] == kMarker) throw WhisperError::transcriptionFailed("marked");
    return Susurra::runTranscribeTask(audioArray, options, callback, segmentCallback, stop);
  }
  // Ordinary test audio must not begin with this value, or it would be failed by mistake. 0.75 has
  // an exact float representation, so comparing with == is reliable.
  static constexpr float kMarker = 0.75f;
};

// Speech with a silent gap in the middle of every window, so the chunker cuts there.
std::vector<float> speechWithPauses(std::size_t windows) {
  std::vector<float> samples;
  // Each pass adds 10000 samples of tone and 6000 of silence, exactly one 16000-sample window.
  // Four windows give 64000 samples, or four seconds.
  for (std::size_t i = 0; i < windows; ++i) {
    auto part = speech(10000);
    samples.insert(samples.end(), part.begin(), part.end());
    samples.insert(samples.end(), 6000, 0.0f);
  }
  return samples;
}

TEST_F(SusurraTest, ChunkedArraysComeBackInTimeOrderAndAFailedChunkFailsTheCall) {
  auto whisper = FailingChunks::make(config());
  DecodingOptions options = shortWindows();
  options.chunkingStrategy = ChunkingStrategy::vad;
  options.concurrentWorkerCount = 2;
  // Exactly one window is not chunked.
  EXPECT_EQ(whisper->transcribe(speech(kWindow), options).size(), 1u);

  const auto audio = speechWithPauses(4);
  auto results = whisper->transcribe(audio, options);
  // A lower bound is enough, since the exact number of chunks depends on where the chunker places
  // its cuts.
  ASSERT_GE(results.size(), 3u);
  for (std::size_t i = 1; i < results.size(); ++i) {
    // Two workers may finish out of order, so strictly rising seek times show that the results
    // were put back into the order of the recording.
    EXPECT_LT(*results[i - 1]->seekTime(), *results[i]->seekTime());
    EXPECT_EQ(results[i]->text(), "Hi");
    // A chunk's segments are moved to its place in the whole array: a chunk starting at 1.0 s has
    // a first segment with seek 1.0 * 16000 = 16000.
    EXPECT_EQ(results[i]->segments()[0].seek, static_cast<std::int64_t>(*results[i]->seekTime() * 16000));
  }
  EXPECT_EQ(whisper->voiceActivityDetector(), nullptr) << "the default detector is not kept";

  auto marked = audio;
  // Integer division rounds the middle of the array down to a window boundary: 64000 / 2 / 16000 =
  // 2, and 2 * 16000 = 32000.
  marked[(marked.size() / 2 / 16000) * 16000] =
      FailingChunks::kMarker;  // no effect unless a chunk starts there
  // The first chunk starts at sample 0, so this marker is certain to fail a chunk wherever the
  // other cuts fall. The call must then pass on that chunk's own error and drop the results of the
  // rest.
  marked[0] = FailingChunks::kMarker;
  try {
    whisper->transcribe(marked, options);
    FAIL() << "a failed chunk must not pass for a transcribed one";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.message(), "marked");
  }
}

TEST_F(SusurraTest, BatchesKeepOneOutcomePerInputInOrder) {
  auto c = config();
  // Nothing is loaded at creation, so the batch itself has to load the models, and the log can
  // count how often it does.
  c.load = false;
  auto whisper = FailingChunks::make(c);
  StateLog log;
  whisper->setModelStateCallback(log.callback());
  DecodingOptions options = shortWindows();
  options.concurrentWorkerCount = 2;
  std::vector<std::vector<float>> arrays(5, speech(kWindow));
  // Only the fourth input is marked; its neighbours must succeed and keep their positions.
  arrays[3][0] = FailingChunks::kMarker;
  std::mutex mutex;
  std::set<std::int64_t> windowIds;
  auto outcomes = whisper->transcribeWithResults(arrays, options, [&](const TranscriptionProgress& progress) {
    // Two workers can call this at the same time, and a std::set must not be modified
    // concurrently.
    std::lock_guard lock(mutex);
    windowIds.insert(progress.windowId);
    return std::optional<bool>();
  });
  ASSERT_EQ(outcomes.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(isSuccess(outcomes[i]), i != 3) << i;
  // The window id is the index of the input within the batch. Index 3 is absent because its array
  // fails before any decoding could report progress.
  EXPECT_EQ(windowIds, (std::set<std::int64_t>{0, 1, 2, 4}));
  EXPECT_EQ(log.states, (std::vector<ModelState>{ModelState::loading, ModelState::loaded}))
      << "the inputs of a batch load the models once";
  auto lists = whisper->transcribe(arrays, options);
  ASSERT_EQ(lists.size(), 5u);
  // This overload has no room for the error: a failed input becomes an empty entry, so the list
  // keeps its length and its indexes.
  EXPECT_FALSE(lists[3]);

  // A negative worker count still transcribes every input.
  options.concurrentWorkerCount = -1;
  EXPECT_EQ(whisper->transcribeWithResults({speech(4000), speech(4000)}, options).size(), 2u);

  // The first field is the number of option entries passed along with two arrays; offsets are
  // optional. One entry trips the first check, while two entries with three offsets pass it and
  // trip the second.
  struct Case {
    std::size_t options;
    std::optional<std::vector<std::int64_t>> offsets;
    const char* message;
  };
  const Case unbalanced[] = {
      {1, std::nullopt, "The number of audio arrays and decoding options must be balanced."},
      {2, std::vector<std::int64_t>{0, 1, 2},
       "The number of audio arrays and seek offset indexes must be balanced."},
  };
  for (const auto& c : unbalanced) {
    auto single = whisper->transcribeWithOptions(
        {speech(100), speech(100)}, std::vector<std::optional<DecodingOptions>>(c.options), c.offsets);
    // Unbalanced arguments give one failure for the whole call, not one for each input.
    ASSERT_EQ(single.size(), 1u);
    try {
      // The outcome holds its error as an exception pointer. Had it been a success, std::get would
      // throw std::bad_variant_access, which the handler below doesn't catch, so the test would
      // still fail.
      std::rethrow_exception(std::get<std::exception_ptr>(single[0]));
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  // No inputs and no options are balanced, so the answer is an empty list and not an error.
  EXPECT_TRUE(whisper->transcribeWithOptions({}, {}).empty());
}

TEST_F(SusurraTest, TranscribesFilesWholeStreamedAndInBatches) {
  // Streamed chunks are longer than the chunker's one-second padding, so this set has a
  // two-second window.
  testing_support::TemporaryDirectory twoSeconds;
  testing_support::whisper::writeTinyWhisperModelSet(twoSeconds.path(), "Hi", 32000);
  auto c = config();
  c.modelFolder = twoSeconds.path().string();
  auto whisper = Susurra::create(c);
  std::vector<TranscriptionState> states;
  whisper->setTranscriptionStateCallback([&](TranscriptionState s) { states.push_back(s); });
  const auto path = folder / "speech.wav";
  // 48000 frames at 16000 per second make three seconds, in two channels.
  testing_support::writeToneFile(path, platform::AudioFileType::wav, 16000, 2, 48000, 300);

  auto whole = whisper->transcribe(path, std::nullopt, shortWindows());
  ASSERT_EQ(whole.size(), 1u);
  // 48000 samples over a window of 32000 is 1.5 windows. The full and the partial window each
  // decode to "Hi", and the texts are joined without a space.
  EXPECT_EQ(whole[0]->text(), "HiHi") << "a window and a half";
  using S = TranscriptionState;
  EXPECT_EQ(states, (std::vector<S>{S::convertingAudio, S::transcribing, S::finished}));

  states.clear();
  AudioInputOptions streamed{};
  // Audio is now read in pieces: the three-second file arrives as two seconds and then one.
  streamed.audioLoadingMode = AudioLoadingMode::incremental(0.5, 2);
  auto pieces = whisper->transcribe(path, streamed, shortWindows());
  ASSERT_EQ(pieces.size(), 2u) << "3 s in chunks of at most two seconds";
  EXPECT_EQ(pieces[1]->text(), "Hi");
  // The second piece starts where the first ended, at 2.0 s, which is 2 * 16000 = 32000 samples.
  EXPECT_EQ(pieces[1]->seekTime(), 2.0f);
  EXPECT_EQ(pieces[1]->segments()[0].seek, 32000);
  // Reading and transcribing overlap when streaming, so no separate convertingAudio state is
  // reported.
  EXPECT_EQ(states, (std::vector<S>{S::transcribing, S::finished}));
  EXPECT_GT(whisper->currentTimings().audioLoading, 0);

  // Stopped during the first chunk, the stream ends in a cancellation, not a shorter list.
  std::stop_source stop;
  // The stop comes from inside the first progress report, when work is certain to have begun. The
  // empty return value leaves the token as the one signal to stop.
  auto stopNow = [&](const TranscriptionProgress&) {
    stop.request_stop();
    return std::optional<bool>();
  };
  EXPECT_THROW(whisper->transcribe(path, streamed, shortWindows(), stopNow, stop.get_token()),
               platform::CancellationError);

  states.clear();
  auto outcomes = whisper->transcribeWithResults(std::vector<fs::path>{path, folder / "missing.wav", path});
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(isSuccess(outcomes[0]) && !isSuccess(outcomes[1]) && isSuccess(outcomes[2]));
  // The states describe the batch as a whole: three inputs, one of them missing, still give a
  // single sequence that ends in finished.
  EXPECT_EQ(states, (std::vector<S>{S::convertingAudio, S::transcribing, S::finished}));

  states.clear();
  DecodingOptions clipped;
  // Clip timestamps together with incremental loading are refused. The refusal arrives as one
  // failure per input, and the states still run through to finished.
  clipped.clipTimestamps = {0, 1};
  auto rejected = whisper->transcribeWithResults(std::vector<fs::path>{path, path}, streamed, clipped);
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_FALSE(isSuccess(rejected[0]) || isSuccess(rejected[1]));
  EXPECT_EQ(states, (std::vector<S>{S::transcribing, S::finished}));
  // With a single file there is no outcome list to hold the failure, so it is thrown.
  EXPECT_THROW(whisper->transcribe(folder / "missing.wav"), WhisperError);
}

}  // namespace
}  // namespace susurra

namespace susurra {
namespace {

TEST_F(SusurraTest, LanguageDetectionRefusesWhatItCannotDo) {
  auto whisper = Susurra::create(config());
  try {
    whisper->detectLanguage(folder / "missing.wav");
    FAIL() << "a missing file must fail";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.message(), "Resource path does not exist " + (folder / "missing.wav").string());
  }
  const auto path = folder / "speech.wav";
  // 44100 frames at 44100 per second are one second of stereo, so the file has to be converted to
  // the 16 kHz the model works with before detection.
  testing_support::writeToneFile(path, platform::AudioFileType::wav, 44100, 2, 44100, 300);
  EXPECT_EQ(whisper->detectLanguage(path).first, "en");

  // The model set itself is multilingual. Clearing the flag on the decoder is enough to make
  // detection refuse, without a second set of files.
  whisper->textDecoder()->setIsModelMultilingual(false);
  try {
    whisper->detectLanguage(speech(100));
    FAIL() << "an English-only model cannot tell languages apart";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.message(), "Language detection not supported for this model");
  }
}

TEST_F(SusurraTest, DownloadsItsModelFolderWhenAsked) {
  testing_support::HubTestServer server;
  // The model set from SetUp is republished through a local test server. Paths are made relative
  // and placed under the variant's folder, so the download has to rebuild the same tree;
  // directories are skipped because only file contents are served.
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    const auto relative = fs::relative(entry.path(), folder.path()).string();
    server.addFile("kestrelinc/susurra-coreml", "openai_whisper-tiny/" + relative,
                   testing_support::readFile(entry.path()));
  }
  testing_support::TemporaryDirectory base;
  SusurraConfig c;
  // The short name has to be resolved to the folder openai_whisper-tiny in the repository, as the
  // path expected below shows.
  c.model = "tiny";
  c.downloadBase = base.path();
  c.modelEndpoint = server.baseUrl();
  c.verbose = true;
  // This changes the shared logger for the whole process, which is why the last line of the test
  // puts it back to none.
  c.logLevel = tallow::Logging::LogLevel::error;
  auto whisper = Susurra::create(c);
  EXPECT_EQ(tallow::Logging::shared().logLevel(), tallow::Logging::LogLevel::error);
  EXPECT_EQ(whisper->modelFolder(), base / "models/kestrelinc/susurra-coreml/openai_whisper-tiny");
  EXPECT_EQ(whisper->modelState(), ModelState::unloaded) << "a downloaded folder is loaded only when asked";
  whisper->loadModels();
  EXPECT_EQ(whisper->transcribe(speech(kWindow), shortWindows())[0]->text(), "Hi");

  // The server holds the tiny variant alone, so this name matches nothing and creation itself must
  // throw.
  c.model = "large-v3";
  try {
    Susurra::create(c);
    FAIL() << "a variant the repository lacks must fail";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.code(), WhisperError::Code::modelsUnavailable);
    // rfind with position 0 matches only at the start, so this is a prefix test. The text after
    // "Error: " comes from the underlying failure and is left open.
    EXPECT_EQ(error.message().rfind(
                  "Model not found. Please check the model or repo name and try again.\nError: ", 0),
              0u);
  }
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::none);
}

}  // namespace
}  // namespace susurra
