/*
 * Answers the decoder and joint calls of a decoding loop from C++ lambdas, each wrapped in a
 * FakeModel with a matching description. The decoder puts the token it was fed into element 0 of
 * its output; when a caller passes that output to the joint, the joint hands it to the script as
 * lastFed, together with the frame number from the encoder step. The run count is kept in neither
 * model: it travels in the hidden state, which the caller must feed back.
 */
#include "tests/support/parakeet/ParakeetFakeModels.hpp"

#include "Rivulet/models/ParakeetFeatureNames.hpp"

namespace testing_support::parakeet {
namespace {

namespace names = rivulet::ParakeetFeatureNames;
using platform::FeatureDescription;
using platform::MultiArray;
using platform::MultiArrayDataType;

// One value in the [1, 1, 1] shape that the joint's description gives to token id, probability and
// duration.
MultiArray scalar(double value, MultiArrayDataType type) {
  MultiArray array({1, 1, 1}, type);
  array.setValue(0, value);
  return array;
}

}  // namespace

std::shared_ptr<FakeModel> makeFakeJoint(JointScript script, std::int64_t hiddenSize) {
  platform::ModelDescription description{
      .inputs = {{names::encoderStep, MultiArrayDataType::float32, {1, hiddenSize, 1}},
                 {names::decoderStep, MultiArrayDataType::float32, {1, 640, 1}}},
      .outputs = {{names::tokenId, MultiArrayDataType::int32, {1, 1, 1}},
                  {names::tokenProb, MultiArrayDataType::float32, {1, 1, 1}},
                  {names::duration, MultiArrayDataType::int32, {1, 1, 1}}}};
  // The lambda owns the script, so the model can outlive the caller's copy; whatever the script
  // captures by reference must still live as long as the model is called.
  return std::make_shared<FakeModel>(
      description, [script = std::move(script)](const platform::FeatureProvider& input, FakeModelState*) {
        const auto frame = static_cast<std::int64_t>(input.featureValue(names::encoderStep)->value(0));
        const auto lastFed = static_cast<std::int64_t>(input.featureValue(names::decoderStep)->value(0));
        const JointAnswer answer = script(frame, lastFed);
        platform::FeatureDictionary output{
            {names::tokenId, scalar(static_cast<double>(answer.tokenId), MultiArrayDataType::int32)},
            {names::tokenProb, scalar(answer.probability, MultiArrayDataType::float32)},
            {names::duration, scalar(static_cast<double>(answer.durationClass), MultiArrayDataType::int32)}};
        // The top-K features are absent from the description and appear in the output only when
        // the script fills them, each independently of the other.
        if (answer.topKIds) {
          MultiArray ids({static_cast<std::int64_t>(answer.topKIds->size())}, MultiArrayDataType::int32);
          for (std::size_t i = 0; i < answer.topKIds->size(); ++i)
            ids.setValue(static_cast<std::int64_t>(i), static_cast<double>((*answer.topKIds)[i]));
          output.emplace(names::topKIds, ids);
        }
        if (answer.topKLogits) {
          MultiArray logits({static_cast<std::int64_t>(answer.topKLogits->size())},
                            MultiArrayDataType::float32);
          for (std::size_t i = 0; i < answer.topKLogits->size(); ++i)
            logits.setValue(static_cast<std::int64_t>(i), (*answer.topKLogits)[i]);
          output.emplace(names::topKLogits, logits);
        }
        return output;
      });
}

std::shared_ptr<FakeModel> makeFakeDecoder(std::int64_t layers) {
  platform::ModelDescription description{
      .inputs = {{names::targets, MultiArrayDataType::int32, {1, 1}},
                 {names::targetLength, MultiArrayDataType::int32, {1}},
                 {names::hiddenIn, MultiArrayDataType::float32, {layers, 1, 640}},
                 {names::cellIn, MultiArrayDataType::float32, {layers, 1, 640}}},
      .outputs = {{names::decoder, MultiArrayDataType::float32, {1, 640, 1}},
                  {names::hiddenOut, MultiArrayDataType::float32, {layers, 1, 640}},
                  {names::cellOut, MultiArrayDataType::float32, {layers, 1, 640}}}};
  return std::make_shared<FakeModel>(
      description, [](const platform::FeatureProvider& input, FakeModelState*) {
        MultiArray decoder({1, 640, 1}, MultiArrayDataType::float32);
        decoder.setValue(0, input.featureValue(names::targets)->value(0));
        MultiArray hidden = input.featureValue(names::hiddenIn)->copy();
        // Each run raises the whole hidden state by 1 while the cell state passes through
        // unchanged: three runs from zeros leave 3 in every element, and decoderRuns then returns
        // 3.
        for (std::int64_t i = 0; i < hidden.count(); ++i) hidden.setValue(i, hidden.value(i) + 1);
        return platform::FeatureDictionary{{names::decoder, decoder},
                                           {names::hiddenOut, hidden},
                                           {names::cellOut, input.featureValue(names::cellIn)->copy()}};
      });
}

std::int64_t decoderRuns(const platform::MultiArray& hiddenState) {
  return static_cast<std::int64_t>(hiddenState.value(0));
}

}  // namespace testing_support::parakeet
