#include "tests/support/parakeet/ParakeetFakeModels.hpp"

namespace testing_support::parakeet {
namespace {

using platform::FeatureDescription;
using platform::MultiArray;
using platform::MultiArrayDataType;

MultiArray scalar(double value, MultiArrayDataType type) {
  MultiArray array({1, 1, 1}, type);
  array.setValue(0, value);
  return array;
}

}  // namespace

std::shared_ptr<FakeModel> makeFakeJoint(JointScript script, std::int64_t hiddenSize) {
  platform::ModelDescription description{
      .inputs = {{"encoder_step", MultiArrayDataType::float32, {1, hiddenSize, 1}},
                 {"decoder_step", MultiArrayDataType::float32, {1, 640, 1}}},
      .outputs = {{"token_id", MultiArrayDataType::int32, {1, 1, 1}},
                  {"token_prob", MultiArrayDataType::float32, {1, 1, 1}},
                  {"duration", MultiArrayDataType::int32, {1, 1, 1}}}};
  return std::make_shared<FakeModel>(
      description, [script = std::move(script)](const platform::FeatureProvider& input, FakeModelState*) {
        const auto frame = static_cast<std::int64_t>(input.featureValue("encoder_step")->value(0));
        const auto lastFed = static_cast<std::int64_t>(input.featureValue("decoder_step")->value(0));
        const JointAnswer answer = script(frame, lastFed);
        platform::FeatureDictionary output{
            {"token_id", scalar(static_cast<double>(answer.tokenId), MultiArrayDataType::int32)},
            {"token_prob", scalar(answer.probability, MultiArrayDataType::float32)},
            {"duration", scalar(static_cast<double>(answer.durationClass), MultiArrayDataType::int32)}};
        if (answer.topKIds) {
          MultiArray ids({static_cast<std::int64_t>(answer.topKIds->size())}, MultiArrayDataType::int32);
          for (std::size_t i = 0; i < answer.topKIds->size(); ++i)
            ids.setValue(static_cast<std::int64_t>(i), static_cast<double>((*answer.topKIds)[i]));
          output.emplace("top_k_ids", ids);
        }
        if (answer.topKLogits) {
          MultiArray logits({static_cast<std::int64_t>(answer.topKLogits->size())},
                            MultiArrayDataType::float32);
          for (std::size_t i = 0; i < answer.topKLogits->size(); ++i)
            logits.setValue(static_cast<std::int64_t>(i), (*answer.topKLogits)[i]);
          output.emplace("top_k_logits", logits);
        }
        return output;
      });
}

std::shared_ptr<FakeModel> makeFakeDecoder(std::int64_t layers) {
  platform::ModelDescription description{
      .inputs = {{"targets", MultiArrayDataType::int32, {1, 1}},
                 {"target_length", MultiArrayDataType::int32, {1}},
                 {"h_in", MultiArrayDataType::float32, {layers, 1, 640}},
                 {"c_in", MultiArrayDataType::float32, {layers, 1, 640}}},
      .outputs = {{"decoder", MultiArrayDataType::float32, {1, 640, 1}},
                  {"h_out", MultiArrayDataType::float32, {layers, 1, 640}},
                  {"c_out", MultiArrayDataType::float32, {layers, 1, 640}}}};
  return std::make_shared<FakeModel>(
      description, [](const platform::FeatureProvider& input, FakeModelState*) {
        MultiArray decoder({1, 640, 1}, MultiArrayDataType::float32);
        decoder.setValue(0, input.featureValue("targets")->value(0));
        MultiArray hidden = input.featureValue("h_in")->copy();
        for (std::int64_t i = 0; i < hidden.count(); ++i) hidden.setValue(i, hidden.value(i) + 1);
        return platform::FeatureDictionary{
            {"decoder", decoder}, {"h_out", hidden}, {"c_out", input.featureValue("c_in")->copy()}};
      });
}

std::int64_t decoderRuns(const platform::MultiArray& hiddenState) {
  return static_cast<std::int64_t>(hiddenState.value(0));
}

}  // namespace testing_support::parakeet
