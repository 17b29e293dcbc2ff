/*
 * Drives the whole streaming recognizer with scripted models in place of real ones and checks
 * text, timestamps, end-of-utterance reports, buffering and recovery. Audio goes in through
 * `appendAudio`, which only buffers; `processBufferedAudio` runs the windows whose look-ahead has
 * arrived, and `finish` decodes the rest and returns the text. In most tests the sound does not
 * matter: the encoder turns a window number and a frame number into a value, and the joint looks
 * that value up in the test's script. The last test swaps in models that react to loudness
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "platform/core/Files.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

constexpr int kEou = RnntDecoder::kEouId;

// A model folder of scripted models. The encoder numbers its windows (through the
// pre-cache it hands back) and hands out frame
// t of window w as the value 100 w + t (one frame more than the recognizer decodes); the
// joint emits the tokens `script(w, t)` one after another on that frame.
class EouModels {
 public:
  // `trueLength`: the encoder takes a stream's last window at its true length and gives one
  // frame per 8 mel frames begun.
  explicit EouModels(bool trueLength = false) {
    // U+2581 at the start of a piece marks a word start, so tokens 5 and 6 read as "five six". The
    // raw string leaves the escape to the JSON parser.
    writeFile(directory_ / "vocab.json", R"({"5": "\u2581five", "6": "\u2581six", "7": "\u2581seven",
        "8": "\u2581eight", "9": "\u2581nine"})");
    // The lambdas below keep `this`, and tests change `script` and the failure settings after
    // loading, so this object must outlive the recognizer's calls and stay in place.
    files.add("streaming_encoder.mlmodelc",
              scripted(
                  [this, trueLength](const platform::FeatureProvider& input) {
                    // The window's number travels in the pre-cache, so a retried window keeps it.
                    const int window = static_cast<int>(scalar(input, "pre_cache"));
                    preCacheSeen.push_back(window);
                    const std::int64_t mel = input.featureValue("audio_signal")->shape()[2];
                    EXPECT_EQ(scalar(input, "audio_length"), static_cast<double>(mel));
                    framesSeen.push_back(mel);
                    // Every encoder call counts, failed ones too, and exactly one call number can
                    // match, so the retry gets through. The default of -1 matches none.
                    if (windows++ == failEncoderAt) throw std::runtime_error("encoder failed");
                    // Rounded up to whole groups of 8: 7 mel frames give 1 encoder frame, 9 and 16
                    // give 2, 6 gives 1. Otherwise there is one frame beyond the valid ones, on
                    // which a test can put a token that must not appear.
                    const int frames = trueLength ? static_cast<int>(mel + 7) / 8 : validFrames + 1;
                    platform::MultiArray encoded = floats({1, 1, frames}, 0);
                    // Window 3, frame 1 becomes 301, which the joint splits again with / 100 and %
                    // 100, so a window must have fewer than 100 frames.
                    for (int t = 0; t < frames; ++t) encoded.setValue(t, 100 * window + t);
                    // The next window's number takes effect when the recognizer keeps this cache.
                    // If it drops the cache after a failure, the retry comes in under the same
                    // number.
                    return platform::FeatureDictionary{
                        {"encoded_output", encoded}, {"new_pre_cache", floats({1, 128, 16}, window + 1.0f)}};
                  },
                  trueLength ? takingTheLastChunkAtTrueLength() : platform::ModelDescription{}));
    files.add("decoder.mlmodelc", scripted([](const platform::FeatureProvider& input) {
                return platform::FeatureDictionary{{"decoder", floats({1, 1, 1}, scalar(input, "targets"))},
                                                   {"h_out", floats({1, 1, 640}, 0)},
                                                   {"c_out", floats({1, 1, 640}, 0)}};
              }));
    files.add("joint_decision.mlmodelc", scripted([this](const platform::FeatureProvider& input) {
                if (failJoint && failJoint()) throw std::runtime_error("joint failed");
                const int value = static_cast<int>(scalar(input, "encoder_step"));
                const int last = static_cast<int>(scalar(input, "decoder_step"));
                const std::vector<int> tokens =
                    script ? script(value / 100, value % 100) : std::vector<int>{};
                std::size_t at = 0;
                // The last token may come from an earlier window, so a script that gives 5 in
                // every window has it emitted once. That is why several scripts below alternate
                // tokens, such as 5 + window % 2.
                for (std::size_t i = 0; i < tokens.size(); ++i)
                  if (tokens[i] == last) at = i + 1;
                return platform::FeatureDictionary{
                    {"token_id", int32s({1}, at < tokens.size() ? tokens[at] : RnntDecoder::kBlankId)}};
              }));
  }

  // Loads the scripted files from the folder and sets `validFrames`, which the encoder needs to
  // size its output. A test that builds the recognizer itself and runs windows has to set it too.
  std::unique_ptr<StreamingEouAsrManager> recognizer(StreamingChunkSize size,
                                                     std::int64_t debounceMs = 1280) {
    validFrames = static_cast<int>(size.validOutputLen());
    auto recognizer = std::make_unique<StreamingEouAsrManager>(platform::ModelConfiguration{}, size,
                                                               debounceMs, false, files.loader());
    recognizer->loadModels(directory_.path());
    return recognizer;
  }

  FakeModelFiles files;
  std::function<std::vector<int>(int window, int frame)> script;
  std::function<bool()> failJoint;
  int windows = 0;
  int failEncoderAt = -1;
  int validFrames = 0;
  std::vector<double> preCacheSeen;
  std::vector<std::int64_t> framesSeen;  // mel frames of each window the encoder got

 private:
  TemporaryDirectory directory_;
};

void feed(StreamingEouAsrManager& recognizer, std::size_t samples) {
  const std::vector<float> silence(samples, 0.0f);
  recognizer.appendAudio(pcm(silence));
}

// What the first window needs buffered: itself and the samples its last frame reads after it.
std::size_t firstNeed(StreamingChunkSize size) {
  return static_cast<std::size_t>(size.firstChunkSamples()) + StreamWindows::kLookaheadSamples;
}

TEST(StreamingEouAsrManagerTest, WindowsFollowEachOtherAndTokensAreStampedByFrame) {
  // A stamp is (window * valid frames + frame) * 80 ms. With 16 valid frames, window 1, frame 14
  // is (16 + 14) * 80 = 2400; with 4, window 2, frame 3 is (8 + 3) * 80 = 880.
  const struct {
    StreamingChunkSize size;
    int window;
    std::vector<int> frames;
    std::vector<std::int64_t> stamps;
  } cases[] = {
      {StreamingChunkSize::ms160, 1, {0, 1}, {160, 240}},
      {StreamingChunkSize::ms320, 2, {0, 3}, {640, 880}},
      {StreamingChunkSize::ms1280, 1, {14}, {2400}},
  };
  for (const auto& row : cases) {
    EouModels models;
    const std::int64_t valid = row.size.validOutputLen();
    // Tokens on the scripted frames of one window, and one on the frame past the valid ones.
    models.script = [&](int window, int frame) -> std::vector<int> {
      if (frame == valid) return {9};
      if (window != row.window) return {};
      return std::find(row.frames.begin(), row.frames.end(), frame) != row.frames.end()
                 ? std::vector<int>{5 + frame % 4}
                 : std::vector<int>{};
    };
    auto recognizer = models.recognizer(row.size);
    feed(*recognizer, firstNeed(row.size) - 1);
    EXPECT_EQ(recognizer->process(pcm(std::vector<float>{})), "");
    EXPECT_EQ(models.windows, 0);
    feed(*recognizer, 1);
    recognizer->processBufferedAudio();
    EXPECT_EQ(models.windows, 1);
    // The look-ahead stays: it starts the next window.
    EXPECT_EQ(recognizer->bufferedSampleCount(), StreamWindows::kLookaheadSamples);
    feed(*recognizer, row.size.chunkSamples() * row.window);
    recognizer->processBufferedAudio();
    EXPECT_EQ(models.windows, row.window + 1);
    EXPECT_EQ(recognizer->getTokenTimestampsMs(), row.stamps);
    EXPECT_EQ(recognizer->getRawTokenStrings().size(), row.stamps.size());
  }
}

TEST(StreamingEouAsrManagerTest, EndOfUtteranceIsConfirmedAfterTheDebounceWithoutNewTokens) {
  // A 160 ms window uses up 160 ms of the debounce, so 1280 ms takes 1280 / 160 = 8 windows after
  // the token: 0 to 8, and 5 to 13 where the word in window 3 cancelled the first end. In the last
  // row the window also brings a word, so its end token leaves nothing pending, even with no
  // debounce.
  const struct {
    const char* name;
    std::int64_t debounceMs;
    std::map<int, std::vector<int>> byWindow;  // frame 0 of the window
    std::optional<int> confirmedAtWindow;
  } cases[] = {
      {"immediate", 0, {{2, {kEou}}}, 2},
      {"eight silent windows", 1280, {{0, {kEou}}}, 8},
      {"tokens cancel the pending end", 1280, {{0, {kEou}}, {3, {5}}, {5, {kEou}}}, 13},
      {"tokens in the window of the token", 0, {{2, {5, kEou}}}, std::nullopt},
  };
  for (const auto& row : cases) {
    EouModels models;
    models.script = [&](int window, int frame) {
      const auto found = row.byWindow.find(window);
      return frame == 0 && found != row.byWindow.end() ? found->second : std::vector<int>{};
    };
    auto recognizer = models.recognizer(StreamingChunkSize::ms160, row.debounceMs);
    std::vector<std::string> ends;
    recognizer->setEouCallback([&](const std::string& text) { ends.push_back(text); });
    std::optional<int> confirmedAt;
    for (int window = 0; window < 20; ++window) {
      // Sized so that each pass completes exactly one window, which lets the loop counter stand
      // for the window number.
      feed(*recognizer, window == 0 ? firstNeed(StreamingChunkSize::ms160) : 2560);
      recognizer->processBufferedAudio();
      if (!confirmedAt && recognizer->eouDetected()) confirmedAt = window;
    }
    EXPECT_EQ(confirmedAt, row.confirmedAtWindow) << row.name;
    EXPECT_EQ(ends.size(), row.confirmedAtWindow ? 1u : 0u) << row.name;
    // The end is stamped with the samples decoded: 80 ms, then 160 ms a window.
    if (row.confirmedAtWindow) {
      EXPECT_EQ(recognizer->getEouTimestampsMs(),
                (std::vector<std::int64_t>{80 + 160 * *row.confirmedAtWindow}))
          << row.name;
    }
  }
}

TEST(StreamingEouAsrManagerTest, EveryUtteranceOfAStreamReportsItsEndOnce) {
  EouModels models;
  // Words in windows 0 and 20, an end-of-utterance token after each, then silence.
  models.script = [](int window, int frame) -> std::vector<int> {
    if (frame != 0) return {};
    if (window == 0 || window == 40) return {5};
    if (window == 20) return {6};
    if (window % 20 == 2 || window % 20 == 10) return {kEou};
    return {};
  };
  // 320 ms are two windows: the end token in window 2 is confirmed in window 4, and the one in
  // window 22 in window 24, the last one fed before the second check.
  auto recognizer = models.recognizer(StreamingChunkSize::ms160, 320);
  std::vector<std::string> partials, ends;
  recognizer->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  recognizer->setEouCallback([&](const std::string& text) { ends.push_back(text); });
  feed(*recognizer, firstNeed(StreamingChunkSize::ms160) + 2560 * 9);  // windows 0 to 9
  recognizer->processBufferedAudio();
  EXPECT_EQ(ends, (std::vector<std::string>{"five"}));  // the second token of the utterance changes nothing
  EXPECT_EQ(recognizer->finish(), "five");              // window 10
  // `finish` used up the look-ahead, so it has to be supplied again for window 24 to run.
  feed(*recognizer, 2560 * 14 + StreamWindows::kLookaheadSamples);  // windows 11 to 24
  recognizer->processBufferedAudio();
  EXPECT_EQ(ends, (std::vector<std::string>{"five", "six"}));
  EXPECT_EQ(recognizer->getEouTimestampsMs().size(), 1u);
  EXPECT_EQ(partials, (std::vector<std::string>{"five", "six"}));
  EXPECT_EQ(recognizer->finish(), "six");
  EXPECT_EQ(recognizer->finish(), "");
}

TEST(StreamingEouAsrManagerTest, FinishDecodesEveryBufferedSample) {
  // The first window takes 1280 samples and later ones 2560: 1300 needs a second window for its
  // last 20 samples, and 6400 is 1280 + 2 * 2560. `finish` pads here, so no look-ahead has to be
  // fed.
  const struct {
    std::size_t buffered;
    int windows;
  } cases[] = {{0, 0}, {100, 1}, {1280, 1}, {1300, 2}, {6400, 3}};
  for (const auto& row : cases) {
    EouModels models;
    models.script = [](int window, int frame) {
      return frame == 0 ? std::vector<int>{5 + window % 2} : std::vector<int>{};
    };
    auto recognizer = models.recognizer(StreamingChunkSize::ms160);
    feed(*recognizer, row.buffered);
    const std::string text = recognizer->finish();
    EXPECT_EQ(models.windows, row.windows) << row.buffered;
    // Where windows gave tokens, `finish` has ended the utterance and emptied their stamps along
    // with it.
    EXPECT_EQ(recognizer->getTokenTimestampsMs(), std::vector<std::int64_t>{});
    EXPECT_EQ(recognizer->bufferedSampleCount(), 0u);
    std::string expected;
    for (int window = 0; window < row.windows; ++window) expected += window % 2 ? " six" : " five";
    // Each word brings a leading space, and the first is cut off; `substr(1)` on an empty string
    // would throw, hence the check.
    EXPECT_EQ(text, expected.empty() ? "" : expected.substr(1)) << row.buffered;
  }
}

// The window a stream ends in: an encoder that takes it gets it at its true length, as the
// publisher runs a stream's last chunk, and the samples after its whole hops stay for the
// next utterance's window; one converted before gets it padded to a whole window. Later
// tokens are stamped by the encoder frames decoded so far.
TEST(StreamingEouAsrManagerTest, TheWindowAStreamEndsInRunsAtItsTrueLength) {
  // 1000 samples hold 6 whole hops of 160, so the first window has 6 + 1 = 7 mel frames and 40
  // samples are left. Further in, the same 1000 samples give 6 frames, as the frame at the
  // stream's start is not repeated. Encoder frames then set the next stamp: 9, 16 and 6 mel frames
  // give 2 + 2 + 1 = 5, times 80 ms is 400, while padding gives 2 + 2 + 2 = 6 and 480.
  const struct {
    const char* name;
    bool trueLength;
    std::size_t buffered;
    std::vector<std::int64_t> frames;
    std::size_t left;
    std::int64_t nextStampMs;
  } cases[] = {
      {"shorter than the first window", true, 1000, {7}, 40, 80},
      {"a whole window, then less than a hop", true, 1300, {9}, 20, 160},
      {"whole windows, then six hops and a part", true, 1280 + 2560 + 1000, {9, 16, 6}, 40, 400},
      {"padded: shorter than the first window", false, 1000, {9}, 0, 160},
      {"padded: whole windows, then a part", false, 1280 + 2560 + 1000, {9, 16, 16}, 0, 480},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EouModels models(row.trueLength);
    models.script = [](int window, int frame) {
      return frame == 0 ? std::vector<int>{5 + window % 2} : std::vector<int>{};
    };
    auto recognizer = models.recognizer(StreamingChunkSize::ms160);
    feed(*recognizer, row.buffered);
    recognizer->processBufferedAudio();
    recognizer->finish();
    EXPECT_EQ(models.framesSeen, row.frames);
    EXPECT_EQ(recognizer->bufferedSampleCount(), row.left);
    feed(*recognizer, 2560 + StreamWindows::kLookaheadSamples);
    recognizer->processBufferedAudio();
    EXPECT_EQ(recognizer->getTokenTimestampsMs(), std::vector<std::int64_t>{row.nextStampMs});
  }
}

TEST(StreamingEouAsrManagerTest, AFailedWindowLeavesNoTraceAndIsDecodedOnceOnRetry) {
  EouModels models;
  models.script = [](int window, int frame) {
    return frame == 0 ? std::vector<int>{5 + window % 3} : std::vector<int>{};
  };
  auto recognizer = models.recognizer(StreamingChunkSize::ms160);
  int jointCalls = 0;
  // Window 0 takes three steps: 5 and a blank on frame 0, a blank on frame 1. The count matches 4
  // once, so the retry does not fail.
  models.failJoint = [&] { return ++jointCalls == 4; };  // window 1, its first step
  feed(*recognizer, firstNeed(StreamingChunkSize::ms160) + 2560);
  EXPECT_THROW(recognizer->processBufferedAudio(), std::runtime_error);
  EXPECT_EQ(recognizer->getPartialTranscript(), "five");
  EXPECT_EQ(recognizer->bufferedSampleCount(), 2560u + StreamWindows::kLookaheadSamples);
  EXPECT_EQ(recognizer->processedChunks(), 1);
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->getPartialTranscript(), "five six");
  EXPECT_EQ(recognizer->getTokenTimestampsMs(), (std::vector<std::int64_t>{0, 160}));
  // Window 1 was fed the caches of window 0 both times.
  EXPECT_EQ(models.preCacheSeen, (std::vector<double>{0, 1, 1}));
  // An encoder that fails keeps the caches too.
  models.failEncoderAt = 3;
  // Three encoder calls have been made, the retry of window 1 included, so call number 3 is the
  // first try at window 2.
  feed(*recognizer, 2560);
  EXPECT_THROW(recognizer->processBufferedAudio(), std::runtime_error);
  recognizer->processBufferedAudio();
  EXPECT_EQ(models.preCacheSeen.back(), 2);
}

TEST(StreamingEouAsrManagerTest, LoadingResettingAndCleaningUp) {
  EouModels models;
  StreamingEouAsrManager unloaded(platform::ModelConfiguration{}, StreamingChunkSize::ms320, 1280, false,
                                  models.files.loader());
  EXPECT_EQ(unloaded.displayName(), "Parakeet EOU 120M (320ms)");
  feed(unloaded, 20000);
  EXPECT_THROW(unloaded.processBufferedAudio(), ASRError);
  EXPECT_NO_THROW(unloaded.reset());
  EXPECT_EQ(unloaded.bufferedSampleCount(), 0u);

  models.script = [](int, int frame) { return frame == 0 ? std::vector<int>{5} : std::vector<int>{}; };
  auto recognizer = models.recognizer(StreamingChunkSize::ms320);
  feed(*recognizer, 10080);
  // 16000 * 0.00001 is 0.16 samples, which comes to none; half a second adds 8000, and a negative
  // length adds nothing.
  recognizer->injectSilence(0.00001);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 10080u);
  recognizer->injectSilence(0.5);
  recognizer->injectSilence(-1);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 18080u);
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->getPartialTranscript(), "five");
  recognizer->reset();
  EXPECT_EQ(recognizer->getPartialTranscript(), "");
  EXPECT_EQ(recognizer->processedChunks(), 0);
  feed(*recognizer, 10080);
  recognizer->processBufferedAudio();
  // Besides the clock, this shows that `reset` put back the decoder's last token: had 5 stayed,
  // the joint would have given a blank and there would be no stamp.
  EXPECT_EQ(recognizer->getTokenTimestampsMs(), (std::vector<std::int64_t>{0}));
  recognizer->cleanup();
  EXPECT_EQ(recognizer->getPartialTranscript(), "");
  feed(*recognizer, 10080);
  EXPECT_THROW(recognizer->processBufferedAudio(), ASRError);
}

TEST(StreamingEouAsrManagerTest, TheFusedDecoderIsUsedOnlyWhenAskedForExactly) {
  for (const char* value : {"1", "true", "01"}) {
    // Six combinations: just "1" with the folder present loads a fourth model beside the encoder,
    // decoder and joint. Presence on disk decides, as the loader knows the fused model in both
    // cases.
    for (const bool present : {true, false}) {
      testing_support::ScopedEnvironment environment;
      environment.set("RIVL_EOU_FUSED", value);
      EouModels models;
      TemporaryDirectory folder;
      writeFile(folder / "vocab.json", R"({"5": "a"})");
      if (present) std::filesystem::create_directories(folder / "decoder_joint_decision_fused.mlmodelc");
      models.files.add(
          "decoder_joint_decision_fused.mlmodelc",
          scripted([](const platform::FeatureProvider&) { return platform::FeatureDictionary{}; }));
      StreamingEouAsrManager recognizer(platform::ModelConfiguration{}, StreamingChunkSize::ms160, 1280,
                                        false, models.files.loader());
      testing_support::LogCapture logs;
      recognizer.loadModels(folder.path());
      const bool fused = std::string(value) == "1" && present;
      EXPECT_EQ(models.files.loads, fused ? 4 : 3) << value << present;
      if (std::string(value) == "1" && !present) {
        const auto messages = logs.messages("StreamingEOU");
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
          return message.find("not found in " + folder.path().string()) != std::string::npos;
        }));
      }
    }
  }
}

TEST(StreamingEouAsrManagerTest, DebugFeaturesAreWrittenAsJson) {
  EouModels models;
  // Set by hand, as the recognizer is built here with debug features on and not by the helper.
  models.validFrames = 2;
  StreamingEouAsrManager recognizer(platform::ModelConfiguration{}, StreamingChunkSize::ms160, 1280, true,
                                    models.files.loader());
  TemporaryDirectory folder;
  writeFile(folder / "vocab.json", "{}");
  recognizer.loadModels(folder.path());
  // 1280 samples make the first window; the 1280 left are fewer than the next one needs. Its
  // frames are 1280 / 160 + 1 = 9, each with 128 bands.
  feed(recognizer, 2560);
  recognizer.processBufferedAudio();  // the first window: nine frames
  recognizer.saveDebugFeatures(folder / "features.json");
  const auto json = nlohmann::json::parse(*platform::files::read(folder / "features.json"));
  EXPECT_EQ(json["count"], 128 * 9);
  EXPECT_EQ(json["mel_features"].size(), 128u * 9u);
}

// The encoder's frames carry the loudness of the audio they cover; the joint says a word
// once per run of loud or quiet audio and the end-of-utterance token on silence.
TEST(StreamingEouAsrManagerTest, PiecesOfAnySizeGiveTheTextAndEndsOfTheWholeStream) {
  const std::vector<float> audio = segments("HL....LH......HHL.....L......H", 700);
  auto run = [](std::span<const float> audio, std::size_t pieceSize) {
    EouModels models;
    auto recognizer = models.recognizer(StreamingChunkSize::ms160, 320);
    models.files.add("streaming_encoder.mlmodelc", scripted([](const platform::FeatureProvider& input) {
                       // Encoder frame t of a window reads its mel frames up to 8 (t + 1) from its end.
                       const platform::MultiArray mel = *input.featureValue("audio_signal");
                       const std::int64_t frames = mel.shape()[2];
                       // A window of 16 mel frames is split into 0 to 8 and 8 to 16. The first
                       // window has 9, so encoder frame 0 covers -7 to 1, which calls `loudness`
                       // with a start before the array, and encoder frame 1 covers 1 to 9.
                       platform::MultiArray encoded = floats({1, 1, 2}, 0);
                       for (int t = 0; t < 2; ++t)
                         encoded.setValue(t, loudness(mel, frames - 16 + 8 * t, frames - 8 + 8 * t));
                       return platform::FeatureDictionary{{"encoded_output", encoded}};
                     }));
    models.files.add("joint_decision.mlmodelc", scripted([](const platform::FeatureProvider& input) {
                       const int level = static_cast<int>(scalar(input, "encoder_step"));
                       const int last = static_cast<int>(scalar(input, "decoder_step"));
                       // The same answer twice running becomes a blank, so a run of loud audio
                       // gives one 5 however many frames it covers.
                       const int token = level == 2 ? 5 : level == 1 ? 6 : kEou;
                       return platform::FeatureDictionary{
                           {"token_id", int32s({1}, token == last ? RnntDecoder::kBlankId : token)}};
                     }));
    // Built again because the models were replaced after the first one had loaded its own.
    recognizer = models.recognizer(StreamingChunkSize::ms160, 320);
    std::vector<std::string> ends;
    recognizer->setEouCallback([&](const std::string& text) { ends.push_back(text); });
    for (std::size_t at = 0; at < audio.size(); at += pieceSize) {
      recognizer->appendAudio(pcm(std::span(audio).subspan(at, std::min(pieceSize, audio.size() - at))));
      // One piece in three is left in the buffer, so that windows can also build up and be decoded
      // several at a time.
      if ((at / pieceSize) % 3 != 1) recognizer->processBufferedAudio();
    }
    recognizer->processBufferedAudio();
    // Read before `finish`, which clears them.
    const std::vector<std::int64_t> stamps = recognizer->getTokenTimestampsMs();
    const std::vector<std::int64_t> eous = recognizer->getEouTimestampsMs();
    return std::make_tuple(recognizer->finish(), stamps, eous, ends);
  };
  const auto whole = run(audio, audio.size());
  // The last 700 samples, after the last full window, change the text.
  EXPECT_NE(std::get<0>(whole), std::get<0>(run(std::span(audio).first(audio.size() - 700), audio.size())));
  EXPECT_EQ(std::get<2>(whole).size(), 1u);
  EXPECT_EQ(std::get<3>(whole).size(), 1u);
  // One sample at a time, sizes that fit neither the 160-sample hop nor a window, whole windows,
  // and pieces longer than a window.
  for (const std::size_t pieceSize : {1u, 199u, 999u, 1280u, 2560u, 5000u})
    EXPECT_EQ(run(audio, pieceSize), whole) << pieceSize;
}

}  // namespace
}  // namespace rivulet
