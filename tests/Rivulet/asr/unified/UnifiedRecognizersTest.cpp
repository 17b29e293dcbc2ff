// The streaming and the offline Parakeet Unified recognizers over scripted models: which
// frames each window decodes, what is held back, timings, vocabulary segments, and the
// offline windows stitched into one stream.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// Decoder: "decoder" is the fed token. Joint: the frame's value as token while it differs
// from the last token, else blank.
void addDecoderAndJoint(FakeModelFiles& files) {
  // The decoder's output is just the token it was fed and both states pass through unchanged, so
  // the joint can compare a frame directly with the last token.
  files.add("parakeet_unified_decoder.mlmodelc", scripted([](const platform::FeatureProvider& input) {
              return platform::FeatureDictionary{
                  {"decoder", floats({1, 1, 1}, static_cast<float>(scalar(input, "targets")))},
                  {"h_out", input.featureValue("h_in")->copy()},
                  {"c_out", input.featureValue("c_in")->copy()}};
            }));
  files.add("parakeet_unified_joint_decision_single_step.mlmodelc",
            scripted([](const platform::FeatureProvider& input) {
              // Each frame gives one token: a frame of 5 after 1024 yields 5; asked again, the
              // last token is 5 too, so the answer is 1024 and decoding moves on.
              const double frame = scalar(input, "encoder_step");
              const int token = frame != scalar(input, "decoder_step") ? static_cast<int>(frame) : 1024;
              return platform::FeatureDictionary{{"token_id", int32s({1}, token)},
                                                 {"token_prob", floats({1}, 0.5f)}};
            }));
}

// Encoder frames valued `first(call) + local frame`; valid frames = valid mel frames / 8.
std::shared_ptr<testing_support::FakeModel> encoder(std::function<int(int call)> first,
                                                    std::vector<std::int64_t>* validMel = nullptr) {
  // The counter sits behind a shared pointer because the lambda captures by value and cannot
  // change its captures; copies of the lambda then count the same calls.
  auto calls = std::make_shared<int>(0);
  return scripted([=](const platform::FeatureProvider& input) {
    const auto mel = *input.featureValue("mel");
    const auto valid = static_cast<std::int64_t>(scalar(input, "mel_length"));
    if (validMel) validMel->push_back(valid);
    // Frames come from the full mel width, padding included: a mel 769 wide gives 96. Only
    // encoder_length tells how many of them carry audio.
    const std::int64_t frames = mel.shape()[2] / 8;
    platform::MultiArray encoded({1, 1, frames}, platform::MultiArrayDataType::float32);
    // Called once per prediction with the call index from 0, so a test can number frames per
    // window or across windows.
    const int base = first((*calls)++);
    for (std::int64_t t = 0; t < frames; ++t) encoded.setValue(t, static_cast<double>(base + t));
    return platform::FeatureDictionary{{"encoder", encoded},
                                       {"encoder_length", int32s({1}, static_cast<int>(valid / 8))}};
  });
}

// Ids 1 to 999 are the words "w<id>".
std::filesystem::path vocabularyFolder(const TemporaryDirectory& directory) {
  std::string json = "{";
  // The highest id used here is 349, in the offline test. The escaped character marks a word start
  // and comes back as the space in " w1".
  for (int id = 1; id < 1000; ++id)
    json += (id > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"\\u2581w" + std::to_string(id) + "\"";
  writeFile(directory / "vocab.json", json + "}");
  return directory.path();
}

UnifiedConfig preset2080() { return UnifiedConfig{}; }

std::vector<double> startFrames(const std::vector<TokenTiming>& timings) {
  std::vector<double> frames;
  // Times are multiples of 0.08 s held as doubles, so the quotient may land just beside a whole
  // number; rounding allows exact comparison with range().
  for (const auto& timing : timings) frames.push_back(std::round(timing.startTime / 0.08));
  return frames;
}

// Half-open: range(0, 13) holds 0 to 12.
std::vector<double> range(int from, int to) {
  std::vector<double> values;
  for (int v = from; v < to; ++v) values.push_back(v);
  return values;
}

// Members are destroyed in reverse order, so the recognizer goes first and the temporary directory
// last.
struct Streaming {
  TemporaryDirectory directory;
  FakeModelFiles files;
  // Every window numbers its frames from 1 again: a token's id shows its place in the window, its
  // timing shows its place in the stream.
  std::shared_ptr<testing_support::FakeModel> encoderModel = encoder([](int) { return 1; });
  std::unique_ptr<StreamingUnifiedAsrManager> recognizer;

  explicit Streaming(UnifiedConfig config = preset2080()) {
    addDecoderAndJoint(files);
    // The name carries the window geometry and the precision, so it must agree with the config and
    // the int8 passed to the recognizer below.
    files.add("parakeet_unified_encoder_streaming_" + config.contextSuffix() + "_int8.mlmodelc",
              encoderModel);
    recognizer =
        std::make_unique<StreamingUnifiedAsrManager>(platform::ModelConfiguration{.threadCount = 1}, config,
                                                     UnifiedEncoderPrecision::int8, files.loader());
    recognizer->loadModels(vocabularyFolder(directory));
  }
  // Zeros are enough, as the scripted encoder looks only at the mel's shape and length.
  void append(std::size_t count) { recognizer->appendSamples(std::vector<float>(count, 0.0f)); }
};

TEST(UnifiedRecognizersTest, StreamingDecodesEachChunkOnceAndTheLookAheadAtFinish) {
  Streaming s;
  std::vector<std::string> partials;
  s.recognizer->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  // One sample short of a chunk plus its look-ahead, 16640 + 16640 = 33280, so no window may run
  // yet.
  s.append(33279);
  s.recognizer->processBufferedAudio();
  EXPECT_EQ(s.encoderModel->predictionCount(), 0);

  s.append(1);
  s.recognizer->processBufferedAudio();
  EXPECT_EQ(s.encoderModel->predictionCount(), 1);
  const auto first = s.recognizer->consumeTokenTimings();
  EXPECT_EQ(startFrames(first), range(0, 13));  // 26 valid frames, the last 13 held back
  // A token keeps its leading space, while the partial transcript has it trimmed at the start.
  EXPECT_EQ(first[0].token, " w1");
  EXPECT_DOUBLE_EQ(first[0].endTime, 0.08);
  ASSERT_EQ(partials.size(), 1u);
  EXPECT_TRUE(partials[0].starts_with("w1 w2")) << partials[0];

  // Steady state: each window decodes exactly its chunk, frames 13 to 25, 26 to 38, ...
  s.append(16640 * 10);
  // One call works through all ten windows that are due, 10 * 13 = 130 frames.
  s.recognizer->processBufferedAudio();
  EXPECT_EQ(startFrames(s.recognizer->consumeTokenTimings()), range(13, 143));

  // The final window ends at sample 199680 and starts 122880 earlier, at frame 60. Its frames 83
  // to 95 are the held-back frames 143 to 155 of the stream.
  const std::string text = s.recognizer->finish();
  EXPECT_EQ(startFrames(s.recognizer->consumeTokenTimings()), range(143, 156));
  EXPECT_FALSE(text.starts_with(' '));
  EXPECT_TRUE(text.ends_with(" w96")) << text;  // the final window's last frame, 70 + 13 + 13
  // A second finish adds nothing and returns the same text. The timings were taken above, so no
  // words are left to report.
  EXPECT_EQ(s.recognizer->finish(), text);
  EXPECT_TRUE(s.recognizer->consumeWordTimings().empty());

  // A new stream starts again at sample 0 and from blank.
  s.recognizer->reset();
  // 20000 / 160 = 125 mel frames, and 125 / 8 gives 15 whole encoder frames. The final window
  // holds none back, so all 15 become words.
  s.append(20000);
  EXPECT_EQ(s.recognizer->finish(), "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15");
  const auto words = s.recognizer->consumeWordTimings();
  ASSERT_EQ(words.size(), 15u);
  EXPECT_EQ(words[0].word, "w1");
}

TEST(UnifiedRecognizersTest, StreamingWithoutAudioOrModels) {
  Streaming s;
  EXPECT_EQ(s.recognizer->finish(), "");
  EXPECT_EQ(s.encoderModel->predictionCount(), 0);

  StreamingUnifiedAsrManager unloaded(std::nullopt, preset2080(), UnifiedEncoderPrecision::fp16);
  EXPECT_EQ(unloaded.displayName(), "Parakeet Unified 0.6B (2080ms)");
  // More than the 33280 samples a first window needs, so the calls below have work that requires
  // the models.
  unloaded.appendSamples(std::vector<float>(40000, 0.0f));  // audio is still collected
  EXPECT_THROW(unloaded.processBufferedAudio(), ASRError);
  EXPECT_THROW(unloaded.finish(), ASRError);

  s.recognizer->cleanup();
  // This recognizer has no audio waiting, so missing models are reported even when no window is
  // due.
  EXPECT_THROW(s.recognizer->processBufferedAudio(), ASRError);
}

TEST(UnifiedRecognizersTest, EncoderWithoutOutputFailsTheWindow) {
  TemporaryDirectory directory;
  FakeModelFiles files;
  addDecoderAndJoint(files);
  // The fp16 encoder's file name has no precision suffix, unlike the int8 one.
  files.add("parakeet_unified_encoder_streaming_70_13_13.mlmodelc",
            scripted([](const platform::FeatureProvider&) {
              // encoder_length is left out. Without it padding cannot be told from audio, so the
              // window must fail instead of decoding all 96 frames.
              return platform::FeatureDictionary{{"encoder", floats({1, 1, 96}, 1)}};
            }));
  StreamingUnifiedAsrManager recognizer(std::nullopt, preset2080(), UnifiedEncoderPrecision::fp16,
                                        files.loader());
  recognizer.loadModels(vocabularyFolder(directory));
  recognizer.appendSamples(std::vector<float>(40000, 0.0f));
  try {
    recognizer.processBufferedAudio();
    ADD_FAILURE();
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Unified encoder failed to produce output");
  }
}

// Upper-cases every segment it is given and remembers what it saw.
class UpperCaseRescorer : public TranscriptRescorer {
 public:
  std::int64_t termCount() const override { return 3; }
  std::optional<TranscriptRescoring> rescoreTranscript(const std::string& text,
                                                       const std::vector<TokenTiming>& timings,
                                                       std::span<const float> samples) const override {
    // -1 stands for a call without timings, since front() of an empty vector is undefined.
    seen.push_back({text, timings.empty() ? -1 : timings.front().startTime, samples.size()});
    std::string upper = text;
    // The cast matters because toupper is undefined for negative values, which a plain char may
    // hold in UTF-8 text.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return TranscriptRescoring{upper, {}, {}};
  }
  struct Call {
    std::string text;
    double firstStart;
    std::size_t samples;
  };
  // Mutable because rescoring is a const call; the test reads the record through its own shared
  // pointer.
  mutable std::vector<Call> seen;
};

TEST(UnifiedRecognizersTest, VocabularyCommitsRescoredSegmentsAfterFifteenSeconds) {
  Streaming s;
  auto rescorer = std::make_shared<UpperCaseRescorer>();
  s.recognizer->configureVocabularyBoosting(rescorer);
  std::vector<std::string> partials;
  s.recognizer->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  // 14 s is 224000 samples, one second short of the length at which a segment is committed.
  for (int second = 0; second < 14; ++second) {
    s.append(16000);
    s.recognizer->processBufferedAudio();
  }
  EXPECT_TRUE(rescorer->seen.empty());
  EXPECT_TRUE(s.recognizer->getPartialTranscript().starts_with("w1 w2"));  // pending tokens show at once

  s.append(16000);
  s.recognizer->processBufferedAudio();
  ASSERT_EQ(rescorer->seen.size(), 1u);
  EXPECT_TRUE(rescorer->seen[0].text.starts_with(" w1 w2")) << rescorer->seen[0].text;
  EXPECT_DOUBLE_EQ(rescorer->seen[0].firstStart, 0);
  // The rescorer gets all 15 s of audio, although only 13 windows of 13 frames, 13.52 s, have been
  // decoded by then.
  EXPECT_EQ(rescorer->seen[0].samples, 240000u);
  // Everything up to the last word start is committed; the last word is still pending.
  const std::string transcript = s.recognizer->getPartialTranscript();
  EXPECT_TRUE(transcript.starts_with("W1 W2")) << transcript;
  // Rescoring upper-cases, so a small w marks text not yet rescored. Splitting at the last space
  // separates the committed words from the pending one.
  const std::size_t lastWord = transcript.rfind(' ');
  EXPECT_EQ(transcript.substr(0, lastWord).find('w'), std::string::npos) << transcript;
  EXPECT_EQ(transcript.substr(lastWord, 2), " w") << transcript;
  EXPECT_EQ(partials.back(), transcript);

  // Committed text never changes; finish commits the rest.
  const std::string committed = transcript.substr(0, lastWord);
  const std::string text = s.recognizer->finish();
  EXPECT_TRUE(text.starts_with(committed)) << text;
  // One call came at 15 s and one at finish, which commits the last word too instead of holding it
  // back.
  EXPECT_EQ(rescorer->seen.size(), 2u);
  EXPECT_EQ(text.find('w'), std::string::npos) << text;
}

TEST(UnifiedRecognizersTest, OfflineStitchesOverlappingWindowsIntoOneStream) {
  TemporaryDirectory directory;
  FakeModelFiles files;
  addDecoderAndJoint(files);
  std::vector<std::int64_t> validMel;
  // The encoder numbers frames globally: window k starts at frame 162 k.
  files.add("parakeet_unified_encoder_int8.mlmodelc",
            encoder([](int call) { return 1 + 162 * call; }, &validMel));
  UnifiedAsrManager recognizer(platform::ModelConfiguration{.threadCount = 1}, UnifiedConfig{},
                               UnifiedEncoderPrecision::int8, files.loader());
  recognizer.loadModels(vocabularyFolder(directory));

  // Two windows reach sample 207360 + 239360 = 446720; one sample more forces a third.
  const std::vector<float> clip(446721, 0.0f);
  const auto result = recognizer.transcribeWithTimings(clip);
  // A full window has 239360 / 160 = 1496 mel frames. The last holds 446721 - 414720 = 32001
  // samples, which make 200.
  EXPECT_EQ(validMel, (std::vector<std::int64_t>{1496, 1496, 200}));
  // The windows hold 187 + 187 + 25 = 399 frames, 50 of them in overlaps. Each of the clip's 349
  // frames must appear exactly once.
  EXPECT_EQ(startFrames(result.tokenTimings), range(0, 349));
  EXPECT_TRUE(result.text.starts_with("w1 w2 ")) << result.text;
  EXPECT_TRUE(result.text.ends_with(" w349")) << result.text;
  EXPECT_DOUBLE_EQ(result.tokenTimings.back().endTime, 349 * 0.08);

  // As a streaming engine: everything at finish.
  std::vector<std::string> finished;
  recognizer.setPartialTranscriptCallback([&](const std::string& text) { finished.push_back(text); });
  // The clip transcribed directly above leaves nothing behind for the stream. Finishing without
  // audio still calls the callback once, with empty text.
  EXPECT_EQ(recognizer.finish(), "");
  EXPECT_EQ(finished, std::vector<std::string>{""});
  recognizer.processBufferedAudio();
  EXPECT_EQ(recognizer.getPartialTranscript(), "");
}

}  // namespace
}  // namespace rivulet
