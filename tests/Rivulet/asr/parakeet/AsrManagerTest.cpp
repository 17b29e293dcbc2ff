/*
 * Runs `AsrManager` on tiny models that read the tokens out of the audio itself, so texts, times
 * and confidences can be predicted to the number. The suite writes and loads one model set and
 * shares it; a test that needs it changed works on a copy. The caller hands a decoder state to
 * each transcription, and the input's length decides whether it is rejected, decoded in one window
 * or passed to a chunked transcriber. Tests replace that transcriber with a stub to see what
 * reaches it and how progress and errors come back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/audio/DiskBackedAudioSampleSource.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/ForwardingModel.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;
using testing_support::parakeet::ModelSetLayout;
using testing_support::parakeet::Precision;

// An entry gives id, piece, length in frames and confidence; the timing and confidence checks
// below depend on these values. 7883 is the full stop that ends the sentence.
AudioCodedModelSet codedSet(ModelSetLayout layout = ModelSetLayout::v3()) {
  return AudioCodedModelSet({{101, "\u2581hello", 2, 0.9f},
                             {102, "\u2581wor", 1, 0.8f},
                             {103, "ld", 1, 0.7f},
                             {7883, ".", 1, 1.0f}},
                            std::move(layout));
}

// "hello" starts at frame 2 after two silent frames and lasts two, which fixes the times that the
// first test expects.
CodedAudio helloWorld(const AudioCodedModelSet& set) {
  CodedAudio audio(set);
  audio.silence(2).say(101).silence(1).say({102, 103, 7883}).silence(2);
  return audio;
}

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, double rate = 16000) {
  const std::vector<std::uint8_t> bytes = AudioWAV::data(samples, rate, false);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records what reached the chunked transcriber and answers a fixed result.
struct ChunkedCalls {
  // Both lists get one entry per call, so an empty list means that the chunked path was not taken.
  std::vector<std::int64_t> totals;
  std::vector<bool> diskBacked;
  // The returned function keeps a pointer to this object, which therefore has to be declared
  // before the manager that uses it.
  AsrManager::ChunkedTranscriber transcriber() {
    return [this](AsrManager&, const AudioSampleSource& source, std::int64_t total,
                  AsrManager::Clock::time_point, const AsrManager::ProgressHandler& progress,
                  std::optional<Language>, std::stop_token) {
      totals.push_back(total);
      diskBacked.push_back(dynamic_cast<const DiskBackedAudioSampleSource*>(&source) != nullptr);
      progress(0.5);
      return ASRResult{.text = "long"};
    };
  }
};

// Passes every prediction on, noting the sample count and "audio_length" it was given.
class InputWatchingModel final : public testing_support::ForwardingModel {
 public:
  struct Input {
    std::int64_t signal = 0;
    std::int64_t length = 0;
  };
  using ForwardingModel::ForwardingModel;
  using ForwardingModel::prediction;

  // The lock covers the note alone, not the forwarded prediction, so watching does not make
  // concurrent predictions wait for one another.
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    const auto signal = input.featureValue("audio_signal");
    const auto length = input.featureValue("audio_length");
    {
      const std::lock_guard lock(mutex_);
      // A missing input is noted as 0 samples or a length of -1, so it shows up as a mismatch
      // instead of a crash.
      inputs_.push_back(
          {signal ? signal->count() : 0, length ? static_cast<std::int64_t>(length->value(0)) : -1});
    }
    return ForwardingModel::prediction(input);
  }
  // Returns a copy made under the lock, so the caller can read it while predictions go on.
  std::vector<Input> inputs() const {
    const std::lock_guard lock(mutex_);
    return inputs_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Input> inputs_;
};

class AsrManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new testing_support::TemporaryDirectory();
    const AudioCodedModelSet set = codedSet();
    set.write(*directory_ / "parakeet-tdt-0.6b-v3");
    set.write(*directory_ / "int8" / "parakeet-tdt-0.6b-v3", Precision::int8);
    models_ = new AsrModels(testing_support::parakeet::loadModelSet(*directory_ / "parakeet-tdt-0.6b-v3",
                                                                    set.layout(), AsrModelVersion::v3));
  }
  static void TearDownTestSuite() {
    // The models go first, while the folder they came from still exists.
    delete models_;
    delete directory_;
  }

  static testing_support::TemporaryDirectory* directory_;
  static AsrModels* models_;
};
testing_support::TemporaryDirectory* AsrManagerTest::directory_ = nullptr;
AsrModels* AsrManagerTest::models_ = nullptr;

TEST_F(AsrManagerTest, TranscribesSamplesIntoTextTimingsAndConfidence) {
  const AudioCodedModelSet set = codedSet();
  const CodedAudio audio = helloWorld(set);
  AsrManager manager(ASRConfig::defaultConfig(), *models_);
  TdtDecoderState state(manager.decoderLayerCount());
  const std::vector<float> samples = audio.samples();
  const ASRResult result = manager.transcribe(std::span<const float>(samples), state);

  EXPECT_EQ(result.text, "hello world.");
  // The plain mean over the tokens: 3.4 / 4 = 0.85. Lengths in frames do not weigh in; "hello"
  // with its two frames counts once.
  EXPECT_FLOAT_EQ(result.confidence, (0.9f + 0.8f + 0.7f + 1.0f) / 4);
  EXPECT_DOUBLE_EQ(result.duration, static_cast<double>(samples.size()) / 16000);
  ASSERT_TRUE(result.tokenTimings.has_value());
  ASSERT_EQ(result.tokenTimings->size(), 4u);
  std::vector<std::int64_t> ids;
  for (const TokenTiming& timing : *result.tokenTimings) ids.push_back(timing.tokenId);
  EXPECT_EQ(ids, audio.expectedTokens());
  // "▁hello" at frame 2 for two frames, one frame of emission delay.
  EXPECT_EQ((*result.tokenTimings)[0].token, " hello");
  // Frame 2 less one of delay starts at 1 * 0.08 s, and two frames of 0.08 s bring the end to 0.24
  // s.
  EXPECT_NEAR((*result.tokenTimings)[0].startTime, 0.08, 1e-9);
  EXPECT_NEAR((*result.tokenTimings)[0].endTime, 0.24, 1e-9);
  EXPECT_NEAR((*result.tokenTimings)[2].startTime, (audio.expectedFrames()[2] - 1) * 0.08, 1e-9);
  // The state keeps the last token after the call; a single window leaves no time jump.
  EXPECT_EQ(state.lastToken, 7883);
  EXPECT_FALSE(state.timeJump.has_value());
}

TEST_F(AsrManagerTest, AWindowAlignedToWholeFramesTellsThePreprocessorTheRecordingsOwnLength) {
  const AudioCodedModelSet set = codedSet();
  const std::vector<float> spoken = helloWorld(set).samples();
  // The extras below mean what they say only if the base is a multiple of the frame length.
  ASSERT_EQ(spoken.size() % ASRConstants::samplesPerEncoderFrame, 0u);
  // A copy, so that the suite's shared set keeps its own preprocessor.
  AsrModels watched = *models_;
  const auto preprocessor = std::make_shared<InputWatchingModel>(watched.preprocessor);
  watched.preprocessor = preprocessor;
  AsrManager manager(ASRConfig::defaultConfig(), watched);
  // Whole frames, a frame and a bit (aligned with zeros), one sample short of the next
  // frame, and too long to align within the window.
  const std::size_t extras[] = {0, 1, 700, 1279};
  for (const std::size_t extra : extras) {
    SCOPED_TRACE(extra);
    std::vector<float> samples = spoken;
    samples.resize(spoken.size() + extra, 0.0f);
    TdtDecoderState state(manager.decoderLayerCount());
    EXPECT_EQ(manager.transcribe(std::span<const float>(samples), state).text, "hello world.");
    ASSERT_FALSE(preprocessor->inputs().empty());
    // The signal is padded to the full window for each length, while `audio_length` must stay the
    // recording's own count, without padding or alignment: 700 extra samples add exactly 700.
    EXPECT_EQ(preprocessor->inputs().back().signal, ASRConstants::maxModelSamples);
    EXPECT_EQ(preprocessor->inputs().back().length, static_cast<std::int64_t>(samples.size()));
  }
  // 187 frames of 1280 samples are 239360, so this is one sample over; the 188th frame would end
  // at 240640, past the 240000-sample window, and no alignment is possible.
  const std::vector<float> unaligned(239361, 0.0f);
  TdtDecoderState state(manager.decoderLayerCount());
  EXPECT_EQ(manager.transcribe(std::span<const float>(unaligned), state).text, "");
  EXPECT_EQ(preprocessor->inputs().back().length, 239361);
}

TEST_F(AsrManagerTest, FilesBuffersAndTheInt8EncoderGiveTheSameTranscript) {
  const AudioCodedModelSet set = codedSet();
  const std::vector<float> samples = helloWorld(set).samples();
  AsrManager manager(ASRConfig::defaultConfig(), *models_);
  // One state serves all four transcriptions, so equal texts also show that nothing left over from
  // one run changes the next.
  TdtDecoderState state(2);
  const std::string expected = manager.transcribe(std::span<const float>(samples), state).text;
  ASSERT_EQ(expected, "hello world.");

  const auto wav = *directory_ / "hello.wav";
  writeWav(wav, samples);
  EXPECT_EQ(manager.transcribe(wav, state).text, expected);
  const platform::PcmBuffer buffer = platform::PcmBuffer::monoFloat(samples, 16000);
  EXPECT_EQ(manager.transcribe(buffer, state).text, expected);

  AsrManager quantized(ASRConfig::defaultConfig(),
                       testing_support::parakeet::loadModelSet(*directory_ / "int8" / "parakeet-tdt-0.6b-v3",
                                                               set.layout(), AsrModelVersion::v3));
  const ASRResult int8 = quantized.transcribe(std::span<const float>(samples), state);
  EXPECT_EQ(int8.text, expected);
  ASSERT_TRUE(int8.tokenTimings.has_value());
  EXPECT_EQ(int8.tokenTimings->size(), 4u);
}

TEST_F(AsrManagerTest, LengthDecidesBetweenRejectionOneWindowAndTheChunkedPath) {
  struct Case {
    std::size_t samples;
    const char* outcome;  // "invalid", "window" or "chunked"
  };
  // Both limits from either side at 16 kHz: 4800 samples are 0.3 s, the shortest accepted input,
  // and 240000 are 15 s, the longest single window.
  const Case cases[] = {{4799, "invalid"}, {4800, "window"}, {240000, "window"}, {240001, "chunked"}};
  for (const Case& c : cases) {
    ChunkedCalls calls;
    AsrManager manager(ASRConfig::defaultConfig(), *models_);
    // With the stub in place, a chunked run shows as the text "long" and a recorded total.
    manager.setChunkedTranscriber(calls.transcriber());
    TdtDecoderState state(2);
    const std::vector<float> silence(c.samples, 0.0f);
    SCOPED_TRACE(c.samples);
    if (std::string(c.outcome) == "invalid") {
      try {
        manager.transcribe(std::span<const float>(silence), state);
        ADD_FAILURE() << "expected invalidAudioData";
      } catch (const ASRError& error) {
        EXPECT_EQ(error.kind(), ASRError::Kind::invalidAudioData);
      }
      continue;
    }
    const ASRResult result = manager.transcribe(std::span<const float>(silence), state);
    if (std::string(c.outcome) == "window") {
      EXPECT_TRUE(calls.totals.empty());
      EXPECT_EQ(result.text, "");
      // 0.1 is the confidence reported when no token was found; the timings are present but empty.
      EXPECT_FLOAT_EQ(result.confidence, 0.1f);
      EXPECT_TRUE(result.tokenTimings->empty());
    } else {
      EXPECT_EQ(calls.totals, std::vector<std::int64_t>{240001});
      EXPECT_EQ(calls.diskBacked, std::vector<bool>{false});
      EXPECT_EQ(result.text, "long");
    }
  }
}

TEST_F(AsrManagerTest, FilesPastTheStreamingThresholdAreReadFromDisk) {
  testing_support::TemporaryDirectory temporary;
  testing_support::ScopedEnvironment environment;
  // A temporary folder of the test's own lets the emptiness checks below see just the files that
  // these transcriptions leave.
  environment.set("TMPDIR", temporary.path().string());
  struct Case {
    std::size_t frames;
    bool streamingEnabled;
    bool diskBacked;
  };
  // The limit is 480000 samples, 30 s at 16 kHz, and has to be exceeded; with streaming disabled a
  // longer file stays in memory. All rows are past 240000, so each one reaches the stub.
  const Case cases[] = {{480000, true, false}, {480001, true, true}, {480001, false, false}};
  for (const Case& c : cases) {
    const auto wav = *directory_ / "long.wav";
    writeWav(wav, std::vector<float>(c.frames, 0.0f));
    ASRConfig config;
    config.streamingEnabled = c.streamingEnabled;
    ChunkedCalls calls;
    AsrManager manager(config, *models_);
    manager.setChunkedTranscriber(calls.transcriber());
    TdtDecoderState state(2);
    EXPECT_EQ(manager.transcribe(wav, state).text, "long");
    EXPECT_EQ(calls.diskBacked, std::vector<bool>{c.diskBacked}) << c.frames;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "temporary sample files are removed";

  // A disk-backed file shorter than 0.3 s is rejected and leaves nothing behind.
  const auto tiny = *directory_ / "tiny.wav";
  writeWav(tiny, std::vector<float>(1000, 0.0f));
  AsrManager manager(ASRConfig::defaultConfig(), *models_);
  TdtDecoderState state(2);
  // Called directly, because a file this short (1000 samples, 0.0625 s) would not take the
  // disk-backed way by its length.
  EXPECT_THROW(manager.transcribeDiskBacked(tiny, state), ASRError);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(AsrManagerTest, ConcurrentLongTranscriptionsEachOwnTheirProgressSession) {
  AsrManager manager(ASRConfig::defaultConfig(), *models_);
  std::atomic<int> running{0};
  std::atomic<int> overlapped{0};
  manager.setChunkedTranscriber(
      [&](AsrManager&, const AudioSampleSource&, std::int64_t, AsrManager::Clock::time_point,
          const AsrManager::ProgressHandler& progress, std::optional<Language>, std::stop_token) {
        // `fetch_add` returns the count before the call, so a value above 0 means that the other
        // transcription is still inside.
        if (running.fetch_add(1) > 0) overlapped.fetch_add(1);
        progress(0.25);
        // Gives the second thread time to get in if nothing held it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress(0.75);
        running.fetch_sub(1);
        return ASRResult{.text = "long"};
      });
  // Taken before the threads start, so it belongs to the session that runs first.
  AsyncStream<double> first = manager.transcriptionProgressStream();
  const std::vector<float> samples(240001, 0.0f);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // Each thread has its own decoder state; the manager and the read-only samples are shared.
    threads.emplace_back([&] {
      TdtDecoderState state(2);
      manager.transcribe(std::span<const float>(samples), state);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlapped.load(), 0);
  std::vector<double> values;
  while (auto value = first.next()) values.push_back(*value);
  // The stub reports 0.25 and 0.75; the manager adds 0.0 at the start and 1.0 at the end. The
  // stream then ends, so the second transcription's values do not follow.
  EXPECT_EQ(values, (std::vector<double>{0.0, 0.25, 0.75, 1.0})) << "one transcription per session";

  // A failing long transcription ends its session with the error.
  manager.setChunkedTranscriber(
      [](AsrManager&, const AudioSampleSource&, std::int64_t, AsrManager::Clock::time_point,
         const AsrManager::ProgressHandler&, std::optional<Language>,
         std::stop_token) -> ASRResult { throw ASRError::processingFailed("boom"); });
  AsyncStream<double> failing = manager.transcriptionProgressStream();
  TdtDecoderState state(2);
  EXPECT_THROW(manager.transcribe(std::span<const float>(samples), state), ASRError);
  // The start value was sent before the failure, so it comes out first and the next read throws.
  EXPECT_EQ(failing.next(), 0.0);
  EXPECT_THROW(failing.next(), ASRError);
}

TEST(AsrManagerPrewarmTest, ARecognizerFillsTheSharedCacheWithItsBuffersInTheBackground) {
  MLArrayCache& cache = sharedMLArrayCache();
  cache.clear();
  // No models are given: constructing a manager is enough to start the filling, which goes on in
  // the background while this thread polls.
  const AsrManager manager;
  const auto filled = [&] {
    return cache.cachedCount({1, ASRConstants::maxModelSamples}, platform::MultiArrayDataType::float32) ==
               5 &&
           cache.cachedCount({1}, platform::MultiArrayDataType::int32) == 5 &&
           cache.cachedCount({2, 1, ASRConstants::decoderHiddenSize},
                             platform::MultiArrayDataType::float32) == 5;
  };
  while (!filled()) std::this_thread::yield();  // ctest's limit ends a run where it never happens
}

TEST_F(AsrManagerTest, AvailabilityFollowsTheInstalledModels) {
  AsrManager manager;
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_EQ(manager.decoderLayerCount(), 2);
  EXPECT_EQ(manager.makeWorkerClone(), nullptr);
  TdtDecoderState state(2);
  // 8000 samples are above the 4800 minimum, so the error comes from the missing models and not
  // from the length.
  const std::vector<float> samples(8000, 0.0f);
  try {
    manager.transcribe(std::span<const float>(samples), state);
    FAIL() << "expected notInitialized";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRError::Kind::notInitialized);
  }
  manager.loadModels(*models_);
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_FALSE(manager.melChunkContext()) << "v3 decodes chunks without mel context";
  auto clone = manager.makeWorkerClone();
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->isAvailable());
  EXPECT_EQ(clone->vocabulary(), manager.vocabulary()) << "a clone shares the vocabulary, not a copy";
  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_TRUE(clone->isAvailable()) << "a clone keeps the set it was made with";
  EXPECT_EQ(manager.decoderLayerCount(), 2);
  EXPECT_EQ(manager.convertTokensToText({101}), "hello") << "the vocabulary stays after clean-up";

  struct Case {
    AsrModelVersion version;
    bool withEncoder;
    bool available;
    std::int64_t layers;
    bool melContext;
  };
  // tdtCtc110m is available without a separate encoder and has one decoder layer; v3 without its
  // encoder is unavailable, yet its layer count still follows from the version. v3 is also the one
  // row without mel context.
  const Case cases[] = {{AsrModelVersion::tdtCtc110m, false, true, 1, true},
                        {AsrModelVersion::v3, false, false, 2, false},
                        {AsrModelVersion::v2, true, true, 2, true},
                        {AsrModelVersion::tdtJa, true, true, 2, true}};
  for (const Case& c : cases) {
    AsrModels set = *models_;
    set.version = c.version;
    if (!c.withEncoder) set.encoder.reset();
    AsrManager versioned(ASRConfig::defaultConfig(), set);
    EXPECT_EQ(versioned.isAvailable(), c.available) << asr_model_version::caseName(c.version);
    EXPECT_EQ(versioned.decoderLayerCount(), c.layers);
    EXPECT_EQ(versioned.melChunkContext(), c.melContext);
  }
  ASRConfig noContext;
  // The override wins over the version's default, which the table shows as true for v2.
  noContext.melChunkContextOverride = false;
  AsrModels v2 = *models_;
  v2.version = AsrModelVersion::v2;
  EXPECT_FALSE(AsrManager(noContext, v2).melChunkContext());
}

}  // namespace
}  // namespace rivulet
