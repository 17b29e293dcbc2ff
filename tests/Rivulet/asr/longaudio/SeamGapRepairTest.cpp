/*
 * Damages or invents token lists over audio of known words and checks which gaps the repair
 * decodes again, and with what result. Most tests go through the fixture, which wires a real
 * recognizer and its window decoder to the repair; the window-length test wraps that decoder in a
 * recorder, and the threshold test needs no decoding. Token positions and gap limits are counted
 * in encoder frames of 1280 samples, or 0.08 s. Synthetic audio is therefore padded to exact
 * frames, so that a test moves one limit at a time.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/longaudio/SeamGapRepair.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "tests/Rivulet/support/ForwardingWindowDecoder.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

using testing_support::parakeet::CodedAudio;
using Tokens = std::vector<FrameToken>;

// These ids must be the ones the test vocabulary gives its pieces, since they both build the coded
// audio and state the expected tokens.
constexpr std::int64_t kThe = 101, kTheCapital = 102, kCat = 103, kOn = 105, kLong = 114, kAudio = 115;
// Equal to the value the adaptive threshold gives for silent and for loud audio in the last test.
constexpr float kThreshold = 0.008f;

using testing::idsOf;

class SeamGapRepairTest : public ::testing::Test {
 protected:
  // Repairs `tokens` over `samples` with the recognizer's settings.
  Tokens repair(const std::vector<float>& samples, const Tokens& tokens, double minGapSeconds = 1.5,
                float threshold = kThreshold) {
    const ArrayAudioSampleSource source(samples);
    const SeamGapRepair gaps(source, source.sampleCount(), AppLogger("ChunkProcessor"));
    const Vocabulary& vocabulary = *manager_.vocabulary();
    // 240000 samples are the whole 15 s window: 187 frames of 1280 samples and half a frame more.
    return gaps.repair(tokens, decoder_, {240000, std::nullopt},
                       {.minGapSeconds = minGapSeconds, .speechRmsThreshold = threshold},
                       spliceSafeTokenIds(vocabulary), vocabulary);
  }

  AsrManager manager_{ASRConfig::defaultConfig(), testing::longAudioModels(AsrModelVersion::v3)};
  // Declared after manager_ because members are built in declaration order and this one is built
  // from the manager.
  AsrManagerWindowDecoder decoder_{manager_};
};

TEST_F(SeamGapRepairTest, SpeechLostBetweenTwoTokensIsDecodedAgain) {
  const testing::Recording recording = testing::speech(20);
  const Tokens expected = testing::expectedTokens(recording);
  // Drop the words of about three seconds in the middle, from one word start to another.
  const auto startsWord = [&](std::size_t i) {
    // U+2581 is the vocabulary's mark for a piece that begins a word.
    return testing::longAudioSet().symbol(expected[i].token).piece.starts_with("\u2581");
  };
  // Both edges of the cut are moved to word starts, so the tokens left on either side are whole
  // words and the audio between them holds whole words too.
  std::size_t from = expected.size() / 2;
  while (!startsWord(from)) ++from;
  std::size_t to = from + 1;
  // At least 40 frames are dropped, or 3.2 s, well over the 1.5 s minimum gap.
  while (to < expected.size() && (expected[to].timestamp - expected[from].timestamp < 40 || !startsWord(to)))
    ++to;
  // A token must remain to the right: a gap lies between two tokens.
  ASSERT_LT(to, expected.size());
  Tokens damaged(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(from));
  damaged.insert(damaged.end(), expected.begin() + static_cast<std::ptrdiff_t>(to), expected.end());

  const ArrayAudioSampleSource source(recording.samples);
  const SeamGapRepair gaps(source, source.sampleCount(), AppLogger("ChunkProcessor"));
  // Tokens are compared here rather than ids alone, so recovered words must also come back at
  // their old positions.
  EXPECT_EQ(repair(recording.samples, damaged, 1.5, gaps.adaptiveSpeechRmsThreshold()), expected);
  EXPECT_EQ(repair(recording.samples, expected, 1.5, gaps.adaptiveSpeechRmsThreshold()), expected)
      << "nothing to repair in a whole transcript";
}

TEST_F(SeamGapRepairTest, OnlyLongGapsWithEnoughSpeechAreExamined) {
  // Speech of 11, 6 or 7 frames between "the" at frame 10 and "the" at frame 29.
  const auto audioWith = [](std::initializer_list<std::int64_t> words) {
    CodedAudio audio(testing::longAudioSet());
    audio.silence(10).say(kThe).silence(2);
    for (const std::int64_t word : words) audio.say(word).silence(1);
    // Pads to frame 29 whatever the words took, so the cases differ in speech and not in the
    // distance between the two tokens.
    audio.silence(29 - audio.frames()).say(kThe).silence(5);
    return audio.samples();
  };
  const std::vector<float> eleven = audioWith({kAudio, kAudio, kLong});
  const std::vector<float> six = audioWith({kAudio, kCat});
  const std::vector<float> seven = audioWith({kAudio, kCat, kOn});
  struct Case {
    const char* name;
    const std::vector<float>& samples;
    std::int64_t firstDuration;  // the gap starts this many frames after frame 10
    std::vector<std::int64_t> expected;
  };
  // 1.5 s is 18.75 frames, yet a gap of 18 is examined and one of 17 is not: the limit holds in
  // whole frames, rounded down.
  const Case cases[] = {
      {"gap of 18 frames", eleven, 1, {kThe, kAudio, kAudio, kLong, kThe}},
      {"gap of 17 frames", eleven, 2, {kThe, kThe}},
      {"6 speech frames", six, 1, {kThe, kThe}},
      {"7 speech frames", seven, 1, {kThe, kAudio, kCat, kOn, kThe}},
  };
  for (const Case& c : cases) {
    // The first token ends at 10 plus its duration: 1 leaves frames 11 to 29, a gap of 18, and 2
    // leaves 12 to 29, a gap of 17, over the same audio.
    const Tokens tokens{{kThe, 10, 0.9f, c.firstDuration}, {kThe, 29, 0.9f, 1}};
    EXPECT_EQ(idsOf(repair(c.samples, tokens)), c.expected) << c.name;
  }
  const Tokens one{{kThe, 10, 0.9f, 1}};
  // A single token has no gap beside it, so it comes back unchanged despite the speech after it.
  EXPECT_EQ(repair(eleven, one), one);
}

TEST_F(SeamGapRepairTest, RepeatsOfTheNeighbouringWordsAreNotInsertedAgain) {
  // The gap's left neighbour is "the" at frame 100; the audio says "The" a little later.
  const auto audioWithTheAt = [](std::int64_t frame) {
    CodedAudio audio(testing::longAudioSet());
    audio.silence(frame).say(kTheCapital).silence(1).say(kAudio).silence(1).say(kAudio);
    audio.silence(125 - audio.frames()).say(kOn).silence(5);
    return audio.samples();
  };
  // The token at 100 has no sound of its own in this audio. "The" heard 4 frames later counts as
  // its repeat, though its id differs by the capital; 7 frames later it is a new word.
  const Tokens tokens{{kThe, 100, 0.9f, 1}, {kOn, 125, 0.9f, 1}};
  EXPECT_EQ(idsOf(repair(audioWithTheAt(104), tokens)),
            (std::vector<std::int64_t>{kThe, kAudio, kAudio, kOn}));
  EXPECT_EQ(idsOf(repair(audioWithTheAt(107), tokens)),
            (std::vector<std::int64_t>{kThe, kTheCapital, kAudio, kAudio, kOn}));
}

TEST_F(SeamGapRepairTest, AWindowCentredOnALongGapIsTriedWhenTheFirstFindsNothing) {
  // A 23 s gap whose speech lies beyond the first window (frames 11 to 197).
  CodedAudio audio(testing::longAudioSet());
  // The words start at frame 205, past the first window. The gap runs from 11 to 300, so a
  // 187-frame window around its middle covers about 62 to 249 and hears them.
  audio.silence(10).say(kThe).silence(205 - 11).say({kAudio}).silence(1).say(kLong).silence(1).say(kCat);
  audio.silence(300 - audio.frames()).say(kOn).silence(5);
  testing_support::LogCapture logs;
  const Tokens repaired = repair(audio.samples(), {{kThe, 10, 0.9f, 1}, {kOn, 300, 0.9f, 1}});
  EXPECT_EQ(idsOf(repaired), (std::vector<std::int64_t>{kThe, kAudio, kLong, kCat, kOn}));
  // Positions count from the start of the audio, not from the window that found the word.
  EXPECT_EQ(repaired[1].timestamp, 205);
  // The gap's edges are 11 and 300 frames times 0.08 s. One message is expected, so the window
  // that found nothing adds none.
  EXPECT_EQ(logs.messages("ChunkProcessor"),
            std::vector<std::string>{"Seam-gap repair: recovered 3 tokens in 0.88s\u201324.00s gap"});
}

// The recognizer's decoder, noting the length of every window it is given and the length
// the window is padded to.
class WindowRecorder final : public testing::ForwardingWindowDecoder {
 public:
  explicit WindowRecorder(WindowDecoder& inner) : ForwardingWindowDecoder(inner) {}
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    // Noted before the call below moves the samples away.
    windows.push_back({static_cast<std::int64_t>(samples.size()), context.maxModelSamples});
    return inner().decodeWindow(std::move(samples), actualAudioFrames, window, context);
  }

  std::vector<std::pair<std::int64_t, std::int64_t>> windows;  // (samples, padded to)
};

TEST_F(SeamGapRepairTest, AGapIsDecodedInAWindowOfItsOwnLengthAndThreeSecondsEitherSide) {
  // Words lost in an 18-frame gap inside 40 s of audio: a window of 18 + 75 frames, padded
  // by the half frame a whole window keeps free, instead of a whole 15 s window.
  CodedAudio audio(testing::longAudioSet());
  // The gap runs from 201 to 219, and 37.5 frames on either side stay inside the 500 frames, so
  // neither margin is cut short.
  audio.silence(200).say(kThe).silence(2).say({kAudio}).silence(1).say(kAudio).silence(1).say(kLong);
  audio.silence(219 - audio.frames()).say(kOn).silence(500 - 220);
  const ArrayAudioSampleSource source(audio.samples());
  const SeamGapRepair gaps(source, source.sampleCount(), AppLogger("ChunkProcessor"));
  const Vocabulary& vocabulary = *manager_.vocabulary();
  WindowRecorder recorder(decoder_);
  // Called directly, since the fixture's helper would use its own decoder and not the recorder.
  const Tokens repaired = gaps.repair(
      {{kThe, 200, 0.9f, 1}, {kOn, 219, 0.9f, 1}}, recorder, {240000, std::nullopt},
      {.minGapSeconds = 1.0, .speechRmsThreshold = kThreshold}, spliceSafeTokenIds(vocabulary), vocabulary);
  EXPECT_EQ(idsOf(repaired), (std::vector<std::int64_t>{kThe, kAudio, kAudio, kLong, kOn}));
  const std::int64_t window = (18 + 75) * 1280;
  // 119040 samples padded to 119680. The single entry also shows that a first window that finds
  // the words is not followed by a second.
  EXPECT_EQ(recorder.windows, (std::vector<std::pair<std::int64_t, std::int64_t>>{{window, window + 640}}));
}

TEST_F(SeamGapRepairTest, SpeechThresholdFollowsTheLoudFrames) {
  const auto frames = [](std::initializer_list<float> levels) {
    std::vector<float> samples;
    for (const float level : levels) samples.insert(samples.end(), 1280, level);
    samples.insert(samples.end(), 100, 1.0f);  // a trailing partial frame is not measured
    return samples;
  };
  struct Case {
    const char* name;
    std::vector<float> samples;
    float expected;
  };
  // The threshold is 0.3 of the 75th percentile level, so 0.01 gives 0.003. It is held between
  // 0.0005 and 0.008: 0.001 would give 0.0003 and 0.5 would give 0.15. Silence gets the upper
  // bound, not the lower.
  const Case cases[] = {
      {"silence", std::vector<float>(12800, 0.0f), 0.008f},
      {"75th percentile 0.01", frames({0.0f, 0.001f, 0.002f, 0.01f, 0.01f, 0.02f}), 0.003f},
      {"75th percentile 0.001", frames({0.001f, 0.001f, 0.001f, 0.001f}), 0.0005f},
      {"loud", frames({0.5f, 0.5f}), 0.008f},
  };
  for (const Case& c : cases) {
    const ArrayAudioSampleSource source(c.samples);
    const SeamGapRepair gaps(source, source.sampleCount(), AppLogger("ChunkProcessor"));
    EXPECT_NEAR(gaps.adaptiveSpeechRmsThreshold(), c.expected, 1e-7) << c.name;
  }
  // 0.0079 and 0.0081 lie just either side of the 0.008 threshold, so three of the five frames
  // count.
  const ArrayAudioSampleSource source(frames({0.02f, 0.0f, 0.0079f, 0.0081f, 0.02f}));
  const SeamGapRepair gaps(source, source.sampleCount(), AppLogger("ChunkProcessor"));
  EXPECT_DOUBLE_EQ(gaps.speechLikeSeconds(0, 5 * 1280, 0.008f), 3 * 0.08) << "frames above the threshold";
  // One sample less leaves the last loud frame incomplete, and it drops out.
  EXPECT_DOUBLE_EQ(gaps.speechLikeSeconds(0, 5 * 1280 - 1, 0.008f), 2 * 0.08) << "whole frames only";
}

}  // namespace
}  // namespace rivulet
