/*
 * Checks the TDT decoder with models whose answers depend on the frame and the token last fed
 * back, so the expected tokens, times and run counts can be worked out by hand. The worked example
 * uses TorchScript models from a temporary folder, shared by its suite. The other tests use
 * in-process fakes, many of them through a helper that builds both models, decodes one window and
 * returns the hypothesis, the state and the run counts. The decoder state is passed by reference
 * and carries the last token and the position into the next window.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/ForwardingModel.hpp"
#include "tests/support/parakeet/ParakeetFakeModels.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using testing_support::parakeet::decoderRuns;
using testing_support::parakeet::frameIndexEncoderOutput;
using testing_support::parakeet::JointAnswer;
using testing_support::parakeet::makeFakeDecoder;
using testing_support::parakeet::makeFakeJoint;

// The class the scripted joints answer for "no token". It is also what the prediction network is
// primed with when no token has been fed yet.
constexpr std::int64_t kBlank = 8192;

// The TorchScript models of the worked example, written once for the suite.
class WorkedExampleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new testing_support::TemporaryDirectory();
    decoder_ = platform::Model::load(
        testing_support::parakeet::writeCountingDecoder(*directory_ / "Decoder.mlmodelc"));
    joint_ = platform::Model::load(
        testing_support::parakeet::writeWorkedExampleJoint(*directory_ / "Joint.mlmodelc"));
  }
  static void TearDownTestSuite() {
    // The models are released before the folder they were loaded from is deleted. All three are
    // static, so nothing else would release them until the program ends.
    decoder_.reset();
    joint_.reset();
    delete directory_;
  }

  static testing_support::TemporaryDirectory* directory_;
  static std::shared_ptr<platform::Model> decoder_;
  static std::shared_ptr<platform::Model> joint_;
};
testing_support::TemporaryDirectory* WorkedExampleTest::directory_ = nullptr;
std::shared_ptr<platform::Model> WorkedExampleTest::decoder_;
std::shared_ptr<platform::Model> WorkedExampleTest::joint_;

TEST_F(WorkedExampleTest, DecodesTheWindowAndCarriesTheStateIntoTheNext) {
  TdtDecoderState state(2);
  TdtDecoderV3 decoder(ASRConfig::defaultConfig());
  const TdtHypothesis hypothesis = decoder.decodeWithTimings(frameIndexEncoderOutput(10), 10, 10, *decoder_,
                                                             *joint_, state, {.globalFrameOffset = 100});
  // Both tokens come from frame 2: the first has duration 0 and leaves the position where it is,
  // so the second is found on the same frame. With the global offset of 100 both times are 102,
  // and the score is the sum of the confidences, 0.75 + 0.75 = 1.5.
  EXPECT_EQ(hypothesis.ySequence, (std::vector<std::int64_t>{17, 23}));
  EXPECT_EQ(hypothesis.timestamps, (std::vector<std::int64_t>{102, 102}));
  EXPECT_EQ(hypothesis.tokenDurations, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(hypothesis.tokenConfidences, (std::vector<float>{0.75f, 0.75f}));
  EXPECT_FLOAT_EQ(hypothesis.score, 1.5f);
  EXPECT_EQ(hypothesis.lastToken, 23);
  EXPECT_EQ(state.lastToken, 23);
  EXPECT_EQ(state.timeJump, 0);
  EXPECT_FALSE(state.predictorOutput.has_value());
  // Priming on the blank, then one run for each token fed back.
  EXPECT_EQ(decoderRuns(state.hiddenState), 3);

  // The next window starts at frame 25; its first step runs the network on token 23.
  TdtDecoderState copy = state;
  const TdtHypothesis next = decoder.decodeWithTimings(frameIndexEncoderOutput(30), 30, 30, *decoder_,
                                                       *joint_, state, {.globalFrameOffset = 200});
  EXPECT_TRUE(next.ySequence.empty());
  EXPECT_EQ(state.timeJump, 0);
  EXPECT_EQ(decoderRuns(copy.hiddenState), 4) << "copies share the LSTM arrays";
}

// Forwards to a model and counts the predictions.
class CountingModel final : public testing_support::ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;
  // Both overloads have to count, with and without a model state, or the totals compared below
  // would depend on which one the decoder calls.
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    ++calls;
    return ForwardingModel::prediction(input);
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override {
    ++calls;
    return ForwardingModel::prediction(input, state);
  }

  int calls = 0;
};

// Decodes the same window twice, once with the whole joint and once with its separate projection
// and decision steps, and requires the same hypothesis and state. The call counts then show which
// path was taken.
TEST_F(WorkedExampleTest, TheJointsStepsDecideAsTheWholeJoint) {
  const auto folder = testing_support::parakeet::writeWorkedExampleJoint(*directory_ / "Steps.mlmodelc", 1024,
                                                                         kBlank, /*withSteps=*/true);
  const auto whole = std::make_shared<CountingModel>(platform::Model::load(folder));
  const TdtJointSteps loaded = TdtJointSteps::loadBeside(*whole, folder, {});
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(TdtJointSteps::loadBeside(*joint_, *directory_ / "Joint.mlmodelc", {}))
      << "a joint without the functions has no steps";

  struct Case {
    bool timeMajor;  // the steps project [1, H, T] outputs only; others run the whole joint
    bool lastChunk;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "time major " << c.timeMajor << ", last chunk " << c.lastChunk);
    const platform::MultiArray frames = frameIndexEncoderOutput(10, 1024, c.timeMajor);
    const TdtWindowOptions window{.isLastChunk = c.lastChunk, .globalFrameOffset = 100};
    TdtDecoderV3 decoder(ASRConfig::defaultConfig());

    // Each decode gets a state of its own. A shared one would carry the position and last token of
    // the first decode into the second.
    CountingModel reference(joint_);
    TdtDecoderState referenceState(2);
    const TdtHypothesis wanted =
        decoder.decodeWithTimings(frames, 10, 10, *decoder_, reference, referenceState, window);

    // This model serves all the cases, so its count has to start from zero in each.
    whole->calls = 0;
    const auto projection = std::make_shared<CountingModel>(loaded.projection);
    const auto decision = std::make_shared<CountingModel>(loaded.decision);
    TdtDecoderState state(2);
    // The arguments before the steps are left empty; the last of them is the stop token. The whole
    // joint is still passed, because the decoder falls back to it when the frames are time major.
    const TdtHypothesis actual = decoder.decodeWithTimings(frames, 10, 10, *decoder_, *whole, state, window,
                                                           std::nullopt, nullptr, {}, {projection, decision});
    EXPECT_EQ(actual.ySequence, wanted.ySequence);
    EXPECT_EQ(actual.timestamps, wanted.timestamps);
    EXPECT_EQ(actual.tokenDurations, wanted.tokenDurations);
    EXPECT_EQ(actual.tokenConfidences, wanted.tokenConfidences);
    EXPECT_EQ(state.lastToken, referenceState.lastToken);
    EXPECT_EQ(state.timeJump, referenceState.timeJump);
    EXPECT_EQ(decoderRuns(state.hiddenState), decoderRuns(referenceState.hiddenState));
    if (c.timeMajor) {
      EXPECT_EQ(whole->calls, reference.calls);
      EXPECT_EQ(projection->calls + decision->calls, 0);
    } else {
      EXPECT_EQ(whole->calls, 0);
      // One decision is made for each run of the whole joint, so splitting the joint saves
      // projections, not decisions.
      EXPECT_EQ(decision->calls, reference.calls);
      // The frames once, then each network output once (the priming run and two tokens),
      // however many frames it was used on.
      EXPECT_EQ(projection->calls, 1 + 3);
    }
  }
}

// Feeds the decoder projections of the wrong rank, row count or width and expects the matching
// message. In the last case the encoder rows are fine but 4 wide, while the decoder projection is
// 3 wide.
TEST(TdtDecoderV3Test, AProjectionOfTheWrongShapeIsAnError) {
  auto decoderModel = makeFakeDecoder();
  auto joint = makeFakeJoint([](std::int64_t, std::int64_t) { return JointAnswer{kBlank, 1}; });
  struct Case {
    std::vector<std::int64_t> encoderShape;  // of "encoder_projection"
    std::vector<std::int64_t> decoderShape;  // of "decoder_projection"
    const char* message;
  };
  const Case cases[] = {
      {{10}, {1, 4}, "Invalid joint encoder projection"},
      {{5, 4}, {1, 4}, "Invalid joint encoder projection"},  // fewer rows than frames
      {{10, 4}, {1, 3}, "Invalid joint decoder projection"},
  };
  for (const Case& c : cases) {
    // One fake model serves for both projections and tells them apart by the input it is given. It
    // holds the case by reference, which is valid because the model lives within one turn of the
    // loop.
    const auto answer = [&c](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
      platform::FeatureDictionary output;
      if (input.featureValue("encoder"))
        output.emplace("encoder_projection",
                       platform::MultiArray(c.encoderShape, platform::MultiArrayDataType::float32));
      if (input.featureValue("decoder"))
        output.emplace("decoder_projection",
                       platform::MultiArray(c.decoderShape, platform::MultiArrayDataType::float32));
      return output;
    };
    const TdtJointSteps steps{
        std::make_shared<testing_support::FakeModel>(platform::ModelDescription{}, answer), joint};
    TdtDecoderState state(2);
    TdtDecoderV3 decoder(ASRConfig::defaultConfig());
    try {
      decoder.decodeWithTimings(frameIndexEncoderOutput(10), 10, 10, *decoderModel, *joint, state, {},
                                std::nullopt, nullptr, {}, steps);
      // Records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.message << ": no error";
    } catch (const ASRError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("ASR processing failed: ") + c.message);
    }
  }
}

// A joint that records the frames it is asked about and answers one-frame blanks.
struct FrameRecorder {
  std::vector<std::int64_t> frames;
  std::shared_ptr<testing_support::FakeModel> joint() {
    // The joint keeps a pointer to this recorder, so the recorder must stay in place for as long
    // as the joint is used.
    return makeFakeJoint([this](std::int64_t frame, std::int64_t) {
      frames.push_back(frame);
      return JointAnswer{kBlank, 1};
    });
  }
};

// The first frame the joint is asked about is where the decoding started. The one-frame blanks
// then walk the position exactly to frame 40, which is why the jump left behind is 0 in each case.
TEST(TdtDecoderV3Test, StartFrameFollowsTheCarriedJumpAndTheAdjustment) {
  struct Case {
    std::optional<std::int64_t> timeJump;
    std::int64_t adjustment;
    std::optional<std::int64_t> override;
    std::int64_t start;
  };
  // The start is the jump plus the adjustment, 3 + 25 = 28, and a negative sum such as -4 becomes
  // 0. A jump of 0 with no adjustment is a case of its own and starts at 25. Without a jump the
  // adjustment alone counts, and an override wins over both: 2, not 5 + 5.
  const Case cases[] = {
      {3, 25, std::nullopt, 28},          {-4, 0, std::nullopt, 0},           {0, 0, std::nullopt, 25},
      {std::nullopt, 0, std::nullopt, 0}, {std::nullopt, 7, std::nullopt, 7}, {5, 5, 2, 2},
  };
  for (const Case& c : cases) {
    FrameRecorder recorder;
    auto joint = recorder.joint();
    auto decoderModel = makeFakeDecoder();
    TdtDecoderState state(2);
    state.timeJump = c.timeJump;
    TdtDecoderV3 decoder(ASRConfig::defaultConfig());
    decoder.decodeWithTimings(
        frameIndexEncoderOutput(40), 40, 40, *decoderModel, *joint, state,
        {.contextFrameAdjustment = c.adjustment, .initialTimeIndexOverride = c.override});
    // Asserted and not just expected, since front() on an empty vector is undefined.
    ASSERT_FALSE(recorder.frames.empty());
    EXPECT_EQ(recorder.frames.front(), c.start)
        << "jump " << c.timeJump.value_or(-99) << " adjustment " << c.adjustment;
    EXPECT_EQ(state.timeJump, 0);
  }
}

// Covers two early exits, an encoder output of rank 1 and a start past the end. The joint would
// answer a token at once, so an empty hypothesis together with zero runs shows that no step was
// taken. The hypothesis has no last token even though the state holds 9.
TEST(TdtDecoderV3Test, ReturnsEarlyWithoutTouchingTheState) {
  auto decoderModel = makeFakeDecoder();
  auto joint = makeFakeJoint([](std::int64_t, std::int64_t) { return JointAnswer{5, 1}; });
  TdtDecoderV3 decoder(ASRConfig::defaultConfig());

  TdtDecoderState state(2);
  state.lastToken = 9;
  state.timeJump = 40;
  const platform::MultiArray malformed({3}, platform::MultiArrayDataType::float32);
  TdtHypothesis hypothesis = decoder.decodeWithTimings(malformed, 1, 1, *decoderModel, *joint, state, {});
  EXPECT_TRUE(hypothesis.ySequence.empty());
  EXPECT_FALSE(hypothesis.lastToken.has_value());

  // Start 40 at or past F = 10.
  hypothesis =
      decoder.decodeWithTimings(frameIndexEncoderOutput(10), 10, 10, *decoderModel, *joint, state, {});
  EXPECT_TRUE(hypothesis.ySequence.empty());
  EXPECT_FALSE(hypothesis.lastToken.has_value());
  EXPECT_EQ(state.timeJump, 40);
  EXPECT_EQ(state.lastToken, 9);
  EXPECT_EQ(decoderModel->predictionCount(), 0);
  EXPECT_EQ(joint->predictionCount(), 0);
}

struct RunResult {
  TdtHypothesis hypothesis;
  TdtDecoderState state{2};
  int jointRuns = 0;
  int decoderRuns = 0;
};

// Runs one window on fresh fakes, with all frames valid. The state is taken by value and the
// decoder works on the copy in the result, so callers look at result.state for the outcome. The
// LSTM arrays may still be shared with the state passed in.
RunResult decodeWith(testing_support::parakeet::JointScript script, std::int64_t frames, TdtConfig tdt = {},
                     TdtWindowOptions window = {}, TdtDecoderState state = TdtDecoderState(2)) {
  auto joint = makeFakeJoint(std::move(script));
  auto decoderModel = makeFakeDecoder();
  ASRConfig config;
  config.tdtConfig = std::move(tdt);
  TdtDecoderV3 decoder(config);
  RunResult result;
  result.state = state;
  result.hypothesis = decoder.decodeWithTimings(frameIndexEncoderOutput(frames), frames, frames,
                                                *decoderModel, *joint, result.state, window);
  result.jointRuns = joint->predictionCount();
  result.decoderRuns = decoderModel->predictionCount();
  return result;
}

TEST(TdtDecoderV3Test, BlanksAdvanceByTheirDurationAndAtLeastOneFrame) {
  // Class 0 and 1 move one frame, class 4 four frames; a token at frame 9 lands after them.
  const RunResult run = decodeWith(
      [](std::int64_t frame, std::int64_t lastFed) -> JointAnswer {
        // The path is 0 to 1 (a duration of 0 still moves one frame), 1 to 5, 5 to 6, then token
        // 42 moves 6 to 9, and three blanks reach 12. That equals the frame count, hence a jump of
        // 0. Without the minimum of one frame the decoding would stay at frame 0.
        if (frame == 0) return {kBlank, 0};
        if (frame == 1) return {kBlank, 4};
        if (frame == 5) return {kBlank, 1};
        if (frame == 6 && lastFed == kBlank) return {42, 3};
        return {kBlank, 1};
      },
      12);
  EXPECT_EQ(run.hypothesis.ySequence, (std::vector<std::int64_t>{42}));
  EXPECT_EQ(run.hypothesis.timestamps, (std::vector<std::int64_t>{6}));
  EXPECT_EQ(run.hypothesis.tokenDurations, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(run.state.timeJump, 0);
  // Priming and one feed-back: blanks never run the prediction network.
  EXPECT_EQ(run.decoderRuns, 2);
}

TEST(TdtDecoderV3Test, SameFrameRuleAndSymbolLimitKeepTheDecodingMoving) {
  // A joint stuck on duration 0 emits at most two tokens per frame.
  RunResult run = decodeWith([](std::int64_t, std::int64_t) { return JointAnswer{5, 0}; }, 4);
  // On the last frame the second token would move past the end and is dropped.
  EXPECT_EQ(run.hypothesis.timestamps, (std::vector<std::int64_t>{0, 0, 1, 1, 2, 2, 3}));
  // The joint answered 0 each time. The 1 is what the decoder gives the second token on a frame to
  // get off it.
  EXPECT_EQ(run.hypothesis.tokenDurations, (std::vector<std::int64_t>{0, 1, 0, 1, 0, 1, 0}));

  // With one symbol per step a token of duration 2 at frame t moves the position to t + 3.
  TdtConfig single;
  // The extra frame comes from reaching the limit: 0 + 2 + 1 = 3. Frame 9 answers a token too, but
  // 9 + 2 is past the 10 frames, so it is not emitted and the times end at 6.
  single.maxSymbolsPerStep = 1;
  run = decodeWith(
      [](std::int64_t frame, std::int64_t) {
        return frame % 3 == 0 ? JointAnswer{5, 2} : JointAnswer{kBlank, 1};
      },
      10, single);
  EXPECT_EQ(run.hypothesis.timestamps, (std::vector<std::int64_t>{0, 3, 6}));
}

TEST(TdtDecoderV3Test, TokenLimitEndsTheWindowWithANegativeJump) {
  const RunResult run = decodeWith([](std::int64_t, std::int64_t) { return JointAnswer{5, 1}; }, 200);
  EXPECT_EQ(run.hypothesis.ySequence.size(), 150u);
  EXPECT_EQ(run.hypothesis.timestamps.back(), 149);
  // The jump is the final position less the frame count, 151 - 200 = -49. The last emitted token
  // ends at 150, so the position stands one frame beyond it.
  EXPECT_EQ(run.state.timeJump, 151 - 200);
  EXPECT_EQ(run.state.lastToken, 5);
}

TEST(TdtDecoderV3Test, TokensBeforeTheEmissionFrameAdvanceTheStateUnseen) {
  const RunResult run = decodeWith(
      [](std::int64_t frame, std::int64_t) {
        // Tokens come at frames 0, 5, up to 35, eight in all. Frame 20 is global frame 480 + 20 =
        // 500 and its token 21 is emitted, so the limit itself is included.
        return frame % 5 == 0 ? JointAnswer{frame + 1, 1} : JointAnswer{kBlank, 1};
      },
      40, {}, {.globalFrameOffset = 480, .emitTokensAfterGlobalFrame = 500});
  EXPECT_EQ(run.hypothesis.ySequence, (std::vector<std::int64_t>{21, 26, 31, 36}));
  EXPECT_EQ(run.hypothesis.timestamps.front(), 500);
  EXPECT_EQ(run.hypothesis.lastToken, 36);
  EXPECT_EQ(run.decoderRuns, 1 + 8) << "tokens at frames 0 to 15 were fed back too";
}

TEST(TdtDecoderV3Test, EndFlushEmitsATokenTheMainLoopDroppedAndStopsOnBlanks) {
  // The token at the last frame jumps past the end and is dropped by the main loop; the
  // flush finds it again and then meets five blanks (the joint answers blank once fed 9).
  auto script = [](std::int64_t frame, std::int64_t lastFed) {
    // Token 9 is answered only while it was not the last one fed. The flush can find it again
    // because the main loop dropped it without feeding it back; had it been fed, the flush would
    // see nothing but blanks.
    return frame == 9 && lastFed != 9 ? JointAnswer{9, 2} : JointAnswer{kBlank, 1};
  };
  RunResult run = decodeWith(script, 10, {}, {.isLastChunk = true});
  EXPECT_EQ(run.hypothesis.ySequence, (std::vector<std::int64_t>{9}));
  EXPECT_EQ(run.hypothesis.timestamps, (std::vector<std::int64_t>{9}));
  EXPECT_EQ(run.hypothesis.tokenDurations, (std::vector<std::int64_t>{2}));
  // After the last chunk there is no next window, and the jump is cleared instead of being set to
  // 0 as in the other windows.
  EXPECT_FALSE(run.state.timeJump.has_value());
  EXPECT_FALSE(run.state.predictorOutput.has_value());
  EXPECT_EQ(run.jointRuns, 10 + 1 + 5);

  // A joint that keeps answering a token on the last frame is stopped by the symbol limit;
  // every third flush step looks two frames from the end, where this one answers blank.
  run = decodeWith(
      [](std::int64_t frame, std::int64_t) {
        return frame == 9 ? JointAnswer{9, 1} : JointAnswer{kBlank, 1};
      },
      10, {}, {.isLastChunk = true});
  // Ten runs for the main loop and ten for the flush. Three of the flush steps look at frame 8 and
  // get a blank, which leaves 10 - 3 = 7 tokens; three blanks are too few to stop it earlier.
  EXPECT_EQ(run.jointRuns, 10 + 10);
  EXPECT_EQ(run.hypothesis.ySequence.size(), 7u);
  EXPECT_EQ(run.hypothesis.ySequence.size(), run.hypothesis.timestamps.size());
}

TEST(TdtDecoderV3Test, PunctuationAtTheEndLeavesNoCachedOutput) {
  TdtDecoderState state(2);
  // The state starts with a cached output, so the final check cannot pass merely because there was
  // none to begin with.
  state.predictorOutput = platform::MultiArray({1, 640, 1}, platform::MultiArrayDataType::float32);
  state.lastToken = 3;
  const RunResult run = decodeWith(
      [](std::int64_t frame, std::int64_t) {
        return frame == 1 ? JointAnswer{7952, 1} : JointAnswer{kBlank, 1};
      },
      5, {}, {}, state);
  EXPECT_EQ(run.state.lastToken, 7952);
  EXPECT_FALSE(run.state.predictorOutput.has_value());
}

TEST(TdtDecoderV3Test, FailuresAreReportedAsProcessingErrors) {
  // A duration class outside the bins ends the call; lastToken and timeJump stay.
  TdtDecoderState state(2);
  try {
    // Durations 0 to 4 are accepted in the tests above; 5 is the first class past them.
    decodeWith([](std::int64_t, std::int64_t) { return JointAnswer{5, 5}; }, 10, {}, {}, state);
    FAIL() << "expected an error";
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Duration bin index out of range: 5");
  }
  EXPECT_FALSE(state.lastToken.has_value());

  // A negative start reaches the first frame copy.
  EXPECT_THROW(decodeWith(
                   [](std::int64_t, std::int64_t) {
                     // An override is not raised to 0 the way a negative sum of jump and
                     // adjustment is, so -1 ends in an error and not in a decode from the first
                     // frame.
                     return JointAnswer{kBlank, 1};
                   },
                   10, {}, {.initialTimeIndexOverride = -1}),
               ASRError);

  // A stopped token cancels before the first joint run.
  auto joint = makeFakeJoint([](std::int64_t, std::int64_t) { return JointAnswer{kBlank, 1}; });
  auto decoderModel = makeFakeDecoder();
  std::stop_source stop;
  // Stopped before the call, so the outcome does not depend on timing. Cancellation has its own
  // exception type and is not reported as a processing error.
  stop.request_stop();
  TdtDecoderV3 decoder(ASRConfig::defaultConfig());
  EXPECT_THROW(decoder.decodeWithTimings(frameIndexEncoderOutput(10), 10, 10, *decoderModel, *joint, state,
                                         {}, std::nullopt, nullptr, stop.get_token()),
               CancellationError);
  EXPECT_EQ(joint->predictionCount(), 0);
}

}  // namespace
}  // namespace rivulet
