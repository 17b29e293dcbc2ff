// The decoder's single steps: state, frame view, projection, joint step, duration mapping.
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/tdt/EncoderFrameView.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV2.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDurationMapping.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtModelInference.hpp"
#include "tests/support/parakeet/ParakeetFakeModels.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Runs the action and returns the full text of the ASRError it throws. If nothing is thrown the
// result is "no error", which makes the caller's comparison fail with a readable difference.
// Exceptions of other types pass through and fail the test.
std::string processingMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
    return error.what();
  }
  return "no error";
}

TEST(TdtDecoderStateTest, CopiesShareTheArraysButNotTheFields) {
  TdtDecoderState state(2);
  EXPECT_EQ(state.hiddenState.shape(), (std::vector<std::int64_t>{2, 1, 640}));
  // A non-zero element is planted so that a later zero proves the reset reached this storage.
  state.hiddenState.setValue(5, 3.0);
  state.lastToken = 4;
  state.timeJump = 2;
  // Copying the state copies the array handles, not their elements, while lastToken and timeJump
  // become independent values. Resetting the copy therefore clears the original's arrays but
  // leaves its 4 and 2 in place.
  TdtDecoderState copy = state;
  copy.reset();
  EXPECT_EQ(state.hiddenState.value(5), 0.0) << "reset zeroes the shared arrays";
  EXPECT_EQ(state.lastToken, 4);
  EXPECT_EQ(state.timeJump, 2);
  EXPECT_FALSE(copy.lastToken.has_value());

  // update takes what the output has.
  const MultiArray hidden({2, 1, 640}, MultiArrayDataType::float32);
  // This second handle to the current cell array lets the test check identity after the update,
  // not merely equal contents.
  const MultiArray cell = state.cellState;
  // Only h_out is supplied. The hidden state must then adopt that very array without copying it,
  // and the cell state must keep its old storage.
  state.update(platform::DictionaryFeatureProvider({{"h_out", hidden}}));
  EXPECT_TRUE(state.hiddenState.isSameStorage(hidden));
  EXPECT_TRUE(state.cellState.isSameStorage(cell));
}

TEST(TdtDecoderStateTest, AllocationFailureIsAnErrorNotAProcessStop) {
  // Both an absurdly large count and zero must surface as an exception the caller can catch. The
  // exception's type is left open.
  EXPECT_ANY_THROW(TdtDecoderState::make(std::int64_t{1} << 40));
  EXPECT_ANY_THROW(TdtDecoderState::make(0));
}

TEST(EncoderFrameViewTest, FindsTheLayoutAndRejectsWhatItCannotRead) {
  struct Layout {
    std::vector<std::int64_t> shape;
    // Index of the dimension holding the 1024 features. Dimension 0 is the batch, so the time axis
    // is the other of 1 and 2, hence 3 - hiddenAxis.
    std::int64_t hiddenAxis;
  };
  // The square shape fits both layouts, and axis 1 wins as the hidden axis.
  for (const Layout& layout :
       {Layout{{1, 1024, 188}, 1}, Layout{{1, 188, 1024}, 2}, Layout{{1, 1024, 1024}, 1}}) {
    const EncoderFrameView view(MultiArray(layout.shape, MultiArrayDataType::float32), 500, 1024);
    EXPECT_EQ(view.hiddenAxis(), layout.hiddenAxis);
    EXPECT_EQ(view.timeAxis(), 3 - layout.hiddenAxis);
    // The count is the smaller of the requested valid length and the frames present: 188 for the
    // first two shapes, and 500 for the square one with its 1024 frames.
    EXPECT_EQ(view.count(),
              std::min<std::int64_t>(500, layout.shape[static_cast<std::size_t>(3 - layout.hiddenAxis)]));
  }
  struct Failure {
    std::vector<std::int64_t> shape;
    MultiArrayDataType type;
    std::int64_t validLength;
    const char* message;
  };
  // Each row breaks one property and keeps the others acceptable, so the message identifies the
  // check that fired. The shape appears in the message where the shape is at fault.
  const Failure failures[] = {
      {{1, 1024}, MultiArrayDataType::float32, 5, "Invalid encoder output shape: [1, 1024]"},
      {{2, 1024, 5}, MultiArrayDataType::float32, 5, "Unsupported batch dimension: 2"},
      {{1, 512, 5},
       MultiArrayDataType::float32,
       5,
       "Encoder hidden size mismatch: [1, 512, 5], expected 1024"},
      {{1, 1024, 5}, MultiArrayDataType::float32, 0, "Encoder output has no frames"},
      {{1, 1024, 5}, MultiArrayDataType::float16, 5, "Unsupported encoder output type: float16"},
  };
  for (const Failure& failure : failures) {
    EXPECT_EQ(processingMessage([&] {
                // Building the view is enough to trigger the error, so no method has to be called
                // on it.
                EncoderFrameView(MultiArray(failure.shape, failure.type), failure.validLength, 1024);
              }),
              std::string("ASR processing failed: ") + failure.message);
  }
}

TEST(EncoderFrameViewTest, CopiesOneFrameWithBothLayoutsIntoAStridedDestination) {
  // The same expectations must hold whether time is the last axis or the middle one.
  for (const bool timeMajor : {false, true}) {
    const EncoderFrameView view(testing_support::parakeet::frameIndexEncoderOutput(6, 1024, timeMajor), 6,
                                1024);
    // With a stride of 16, feature i lands at index 16 * i. The last one goes to 1023 * 16 =
    // 16368, inside the 16384 elements. The -1 fill reveals writes between the strided positions.
    std::vector<float> destination(1024 * 16, -1.0f);
    view.copyFrame(4, destination.data(), 16);
    // The test encoder output carries the frame number in feature 0 and zero in feature 1, so a 4
    // here shows that frame 4 was read along the right axis.
    EXPECT_EQ(destination[0], 4.0f);
    EXPECT_EQ(destination[16], 0.0f);
    EXPECT_EQ(destination[1], -1.0f) << "padding between strided values is untouched";
    // Six frames make 0 to 5 valid, so these are the nearest indices outside on either side.
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{6}}) {
      EXPECT_EQ(processingMessage([&] { view.copyFrame(index, destination.data(), 1); }),
                "ASR processing failed: Encoder frame index out of range: " + std::to_string(index));
    }
  }
}

TEST(TdtModelInferenceTest, NormalisesBothProjectionLayoutsAndRejectsOthers) {
  // Both layouts hold 640 values in the same linear order, because the other dimensions are 1.
  // Element 3 must therefore still be element 3 after the shape becomes {1, 640, 1}.
  for (const auto& shape : {std::vector<std::int64_t>{1, 1, 640}, std::vector<std::int64_t>{1, 640, 1}}) {
    MultiArray projection(shape, MultiArrayDataType::float32);
    projection.setValue(3, 7.0);
    const MultiArray step = TdtModelInference::normalizeDecoderProjection(projection, std::nullopt);
    EXPECT_EQ(step.shape(), (std::vector<std::int64_t>{1, 640, 1}));
    EXPECT_EQ(step.value(3), 7.0);
  }
  struct Failure {
    std::vector<std::int64_t> shape;
    // Shape of a destination array prepared by the caller, or nullopt when none is passed.
    std::optional<std::vector<std::int64_t>> destination;
    const char* message;
  };
  // The last row has a valid projection but a destination in the wrong layout, so the destination
  // is checked as well. Its message writes the shape with x between the dimensions instead of in
  // brackets.
  const Failure failures[] = {
      {{1, 2, 640}, std::nullopt, "Decoder projection time axis must be 1: [1, 2, 640]"},
      {{640}, std::nullopt, "Invalid decoder projection rank: [640]"},
      {{2, 640, 1}, std::nullopt, "Unsupported decoder batch dimension: 2"},
      {{1, 320, 1}, std::nullopt, "Decoder projection hidden size mismatch: [1, 320, 1]"},
      {{1, 640, 1}, std::vector<std::int64_t>{1, 1, 640}, "Prepared decoder step shape mismatch: 1x1x640"},
  };
  for (const Failure& failure : failures) {
    std::optional<MultiArray> destination;
    if (failure.destination) destination = MultiArray(*failure.destination, MultiArrayDataType::float32);
    EXPECT_EQ(processingMessage([&] {
                TdtModelInference::normalizeDecoderProjection(
                    MultiArray(failure.shape, MultiArrayDataType::float32), destination);
              }),
              std::string("ASR processing failed: ") + failure.message);
  }
}

// Runs one joint step with a fake joint that answers `output`.
TdtJointDecision jointStep(platform::FeatureDictionary output, bool needsTopK) {
  // The fake ignores its inputs and writes to no prepared array, so whatever the decision contains
  // was read from the returned dictionary.
  testing_support::FakeModel joint(
      {}, [output](const platform::FeatureProvider&, testing_support::FakeModelState*) { return output; });
  TdtModelInference inference;
  const EncoderFrameView frames(testing_support::parakeet::frameIndexEncoderOutput(3), 3, 1024);
  MultiArray encoderStep({1, 1024, 1}, MultiArrayDataType::float32);
  const MultiArray decoderStep({1, 640, 1}, MultiArrayDataType::float32);
  // The provider is built around the same encoderStep that is handed to the joint step below.
  // Copying a frame into that array is meant to change what the model is fed without building a
  // new provider.
  const ReusableJointInputProvider input(encoderStep, decoderStep);
  const MultiArray id({1, 1, 1}, MultiArrayDataType::int32),
      probability({1, 1, 1}, MultiArrayDataType::float32), duration({1, 1, 1}, MultiArrayDataType::int32);
  // Frame 2 is requested, which is why element 0 of encoderStep must read 2 afterwards. When the
  // step throws, the check below is skipped and the error reaches the caller.
  const TdtJointDecision decision = inference.runJointPrepared(
      frames, 2, joint, {encoderStep, input, id, probability, duration}, needsTopK);
  EXPECT_EQ(encoderStep.value(0), 2.0) << "the frame was copied in";
  return decision;
}

// Builds a one-dimensional array with one element per value, converted to the given type. A single
// value serves as a scalar output, and two values make an output of the wrong size.
MultiArray values(std::vector<double> elements, MultiArrayDataType type) {
  MultiArray array({static_cast<std::int64_t>(elements.size())}, type);
  for (std::size_t i = 0; i < elements.size(); ++i) array.setValue(static_cast<std::int64_t>(i), elements[i]);
  return array;
}

TEST(TdtModelInferenceTest, JointStepReadsTheDecisionAndChecksTopK) {
  // A probability of 1.5 lies outside the normal range on purpose, so that clamping would be
  // noticed.
  const platform::FeatureDictionary scalars{{"token_id", values({17}, MultiArrayDataType::int32)},
                                            {"token_prob", values({1.5}, MultiArrayDataType::float32)},
                                            {"duration", values({3}, MultiArrayDataType::int32)}};
  // Top-K is requested but neither output is present. That is accepted and leaves the optional
  // lists empty, whereas having just one of the two is an error.
  TdtJointDecision decision = jointStep(scalars, true);
  EXPECT_EQ(decision.tokenId, 17);
  EXPECT_FLOAT_EQ(decision.probability, 1.5f) << "unclamped";
  EXPECT_EQ(decision.durationBin, 3);
  EXPECT_FALSE(decision.topKIds.has_value());

  platform::FeatureDictionary withTopK = scalars;
  withTopK.emplace("top_k_ids", values({4, 5}, MultiArrayDataType::int32));
  withTopK.emplace("top_k_logits", values({0.5, 0.25}, MultiArrayDataType::float32));
  decision = jointStep(withTopK, true);
  EXPECT_EQ(decision.topKIds, (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(decision.topKLogits, (std::vector<float>{0.5f, 0.25f}));

  struct Failure {
    std::function<void(platform::FeatureDictionary&)> change;
    bool needsTopK;
    const char* message;
  };
  // Each row damages a copy of the complete output. The first two fail even without a top-K
  // request, since the scalar outputs are needed in either case.
  const Failure failures[] = {
      {[](auto& d) { d.erase("token_prob"); }, false, "Joint decision output missing token_prob"},
      {[](auto& d) {
         d["duration"] = values({1, 2}, MultiArrayDataType::int32);
       },
       false, "Joint decision returned unexpected tensor shapes"},
      {[](auto& d) { d.erase("top_k_logits"); }, true,
       "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)"},
      {[](auto& d) { d["top_k_logits"] = values({1}, MultiArrayDataType::float32); }, true,
       "Joint decision top-K length mismatch: 2 vs 1"},
      {[](auto& d) {
         // The length still matches the logits, so only the element type is wrong. This message
         // reports the type as a number, unlike the encoder view's, which names it.
         d["top_k_ids"] = values({1, 2}, MultiArrayDataType::float32);
       },
       true, "Expected Int32 for top_k_ids, got 65568"},
  };
  for (const Failure& failure : failures) {
    // A new copy per row keeps one row's damage out of the next.
    platform::FeatureDictionary output = withTopK;
    failure.change(output);
    EXPECT_EQ(processingMessage([&] { jointStep(output, failure.needsTopK); }),
              std::string("ASR processing failed: ") + failure.message);
  }
  // Without a request a lone top-K output is ignored.
  platform::FeatureDictionary lone = withTopK;
  // The same dictionary fails in the table above when top-K is requested, so the request flag
  // alone decides whether the pair is checked.
  lone.erase("top_k_logits");
  EXPECT_FALSE(jointStep(lone, false).topKIds.has_value());
}

TEST(TdtDurationMappingTest, MapsClassesInsideTheBinsOnly) {
  // The mapper takes a position in this list. Here each value equals its position, so 4 maps to 4
  // and is the last valid index.
  const std::vector<std::int64_t> bins{0, 1, 2, 3, 4};
  EXPECT_EQ(TdtDurationMapping::mapDurationBin(0, bins), 0);
  EXPECT_EQ(TdtDurationMapping::mapDurationBin(4, bins), 4);
  // Five is the list's size, one past its end, and -1 is one before its start.
  for (const std::int64_t index : {std::int64_t{5}, std::int64_t{-1}}) {
    EXPECT_EQ(processingMessage([&] { TdtDurationMapping::mapDurationBin(index, bins); }),
              "ASR processing failed: Duration bin index out of range: " + std::to_string(index));
  }
}

TEST(TdtDecoderV2Test, ForcesBlank1024AndKeepsTheRest) {
  ASRConfig config;
  // A recognisable value in a field the decoder has no reason to touch, to show that the caller's
  // config is carried over.
  config.tdtConfig.maxSymbolsPerStep = 7;
  const TdtDecoderV2 decoder(config);
  EXPECT_EQ(decoder.config.tdtConfig.blankId, 1024);
  EXPECT_EQ(decoder.config.tdtConfig.maxSymbolsPerStep, 7);
  // Once the blank id already is 1024 there is nothing left to force, so the decoder's whole
  // config must equal the one passed in.
  config.tdtConfig.blankId = 1024;
  EXPECT_EQ(TdtDecoderV2(config).config, config);
}

}  // namespace
}  // namespace rivulet
