/*
 * Checks how seven class scores per frame become activity flags for three local speakers, and how
 * a chunk is fitted to the model's input length. The conversion is tested directly on score rows,
 * then through a fake model that records its input and whose output shape the test changes between
 * calls. Output of the wrong shape has to be refused with an error rather than converted.
 */
#include <gtest/gtest.h>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/online/SegmentationProcessor.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

TEST(SegmentationProcessorTest, PowersetClassesBecomeSpeakerActivity) {
  struct Case {
    std::vector<float> scores;
    std::vector<float> active;
  };
  // The single 9 moves through the classes: silence, each speaker alone, then the pairs 0 and 1, 0
  // and 2, 1 and 2. In the row of negative scores the best is -1, at classes 1 and 6, so a search
  // that started from 0 instead of the first score would wrongly find silence.
  const std::vector<Case> cases = {
      {{9, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {{0, 9, 0, 0, 0, 0, 0}, {1, 0, 0}},
      {{0, 0, 9, 0, 0, 0, 0}, {0, 1, 0}},
      {{0, 0, 0, 9, 0, 0, 0}, {0, 0, 1}},
      {{0, 0, 0, 0, 9, 0, 0}, {1, 1, 0}},
      {{0, 0, 0, 0, 0, 9, 0}, {1, 0, 1}},
      {{0, 0, 0, 0, 0, 0, 9}, {0, 1, 1}},
      {{0, 0, 5, 0, 5, 0, 0}, {0, 1, 0}},         // tie: lower class
      {{-3, -1, -2, -9, -9, -9, -1}, {1, 0, 0}},  // log scores, tie again
      {{}, {0, 0, 0}},                            // no scores: silent
  };
  std::vector<std::vector<float>> frames;
  for (const auto& c : cases) frames.push_back(c.scores);
  // All cases go in as the frames of a single chunk, so the position in the result is the case
  // number.
  const auto activity = SegmentationProcessor::powersetConversion({frames});
  ASSERT_EQ(activity.size(), 1u);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(activity[0][i], cases[i].active) << "frame " << i;
}

TEST(SegmentationProcessorTest, FeedsTheChunkPaddedOrCutAndChecksTheOutput) {
  std::vector<float> seen;
  // Captured by reference, so changing it later changes what the same model returns.
  std::vector<std::int64_t> outputShape = {1, 2, 7};
  // The open dimensions, -1, let one model accept the different chunk sizes and frame counts used
  // below.
  platform::ModelDescription description{.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, -1}}},
                                         .outputs = {{"segments", MultiArrayDataType::float32, {1, -1, 7}}}};
  testing_support::FakeModel model(
      description, [&](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray audio = *input.featureValue("audio");
        seen.assign(audio.data<float>(), audio.data<float>() + audio.count());
        MultiArray scores(outputShape, MultiArrayDataType::float32);
        scores.fill(0);
        // Guards the writes below, as the shape with no frames has no element to set.
        if (outputShape[1] == 2) {
          scores.setValue({0, 0, 4}, 1);  // frame 0: speakers 0 and 1
          scores.setValue({0, 1, 3}, 1);  // frame 1: speaker 2
        }
        return platform::FeatureDictionary{{"segments", scores}};
      });
  SegmentationProcessor processor;
  const std::vector<float> chunk = {1, 2, 3};
  // Three samples are stretched to the requested five with zeros at the end. The two winning
  // classes, 4 and 3, come back as speakers 0 and 1, then speaker 2.
  const auto padded = processor.getSegments(chunk, model, 5);
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0, 0}));
  EXPECT_EQ(padded.segments, (SegmentationProcessor::Segments{{{1, 1, 0}, {0, 0, 1}}}));
  // The raw model output is returned along with the converted segments.
  EXPECT_TRUE(padded.featureProvider.featureValue("segments").has_value());
  processor.getSegments(chunk, model, 2);
  EXPECT_EQ(seen, (std::vector<float>{1, 2}));

  // One shape has no frames, the other has eight classes where the conversion knows seven.
  for (const auto& shape : std::vector<std::vector<std::int64_t>>{{1, 0, 7}, {1, 2, 8}}) {
    outputShape = shape;
    try {
      processor.getSegments(chunk, model, 4);
      ADD_FAILURE() << "no error for shape " << shape[1] << "x" << shape[2];
    } catch (const DiarizerError& error) {
      EXPECT_EQ(error.kind(), DiarizerError::Kind::processingFailed);
    }
  }
}

}  // namespace
}  // namespace rivulet
