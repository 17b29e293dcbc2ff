/*
 * Makes fake voice-activity models by giving FakeModel a description of three inputs and a
 * function that computes the outputs. One model follows a script and logs its inputs in a vector
 * shared with the test; the other derives its probability from the chunk's loudness and keeps no
 * record. Both skip the 64 context samples at the front of the audio.
 */
#include "tests/Rivulet/support/ScriptedVadModel.hpp"

#include <algorithm>
#include <cmath>

namespace rivulet::testing {
namespace {

// Copies the values out, so a logged call does not change when the input array is filled again.
std::vector<float> valuesOf(const platform::MultiArray& array) {
  std::vector<float> values(static_cast<std::size_t>(array.count()));
  for (std::int64_t i = 0; i < array.count(); ++i)
    values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
  return values;
}

// The shape is {1, n}: {1, 1} for a probability and {1, 128} for a state.
platform::MultiArray arrayOf(const std::vector<float>& values) {
  platform::MultiArray array({1, static_cast<std::int64_t>(values.size())},
                             platform::MultiArrayDataType::float32);
  for (std::size_t i = 0; i < values.size(); ++i) array.setValue(static_cast<std::int64_t>(i), values[i]);
  return array;
}

}  // namespace

// Needs at least one probability and exactly the three output positions, since both lists are
// indexed without a check. The model's answer and the returned struct share ownership of the log,
// so it outlives whichever goes first.
ScriptedVad scriptedVadModel(std::vector<float> probabilities, std::vector<std::string> outputNames) {
  auto calls = std::make_shared<std::vector<VadCall>>();
  platform::ModelDescription description;
  description.inputs = {{"audio_input", platform::MultiArrayDataType::float32, {1, 4160}},
                        {"hidden_state", platform::MultiArrayDataType::float32, {1, 128}},
                        {"cell_state", platform::MultiArrayDataType::float32, {1, 128}}};
  auto answer = [calls, probabilities = std::move(probabilities), outputNames = std::move(outputNames)](
                    const platform::FeatureProvider& input, testing_support::FakeModelState*) {
    VadCall call{valuesOf(*input.featureValue("audio_input")), valuesOf(*input.featureValue("hidden_state")),
                 valuesOf(*input.featureValue("cell_state"))};
    // The log's length is the number of earlier calls, so this must run before the push_back
    // below. With probabilities {0.1, 0.9}, the calls answer 0.1, 0.9, 0.9 and so on.
    const std::size_t index = std::min(calls->size(), probabilities.size() - 1);
    std::vector<float> hidden = call.hidden;
    // Makes state passing visible: if each output is fed back from a zero start, the third call
    // receives a hidden state of 2.
    for (float& value : hidden) value += 1.0f;
    const std::vector<float> cell(128, call.audio[64]);
    // Moves the call away, so the hidden and cell outputs are taken from it first.
    calls->push_back(std::move(call));
    platform::FeatureDictionary output;
    if (!outputNames[0].empty()) output[outputNames[0]] = arrayOf({probabilities[index]});
    if (!outputNames[1].empty()) output[outputNames[1]] = arrayOf(hidden);
    if (!outputNames[2].empty()) output[outputNames[2]] = arrayOf(cell);
    return output;
  };
  return {std::make_shared<testing_support::FakeModel>(std::move(description), std::move(answer)), calls};
}

std::shared_ptr<testing_support::FakeModel> loudnessVadModel() {
  platform::ModelDescription description;
  description.inputs = {{"audio_input", platform::MultiArrayDataType::float32, {1, 4160}},
                        {"hidden_state", platform::MultiArrayDataType::float32, {1, 128}},
                        {"cell_state", platform::MultiArrayDataType::float32, {1, 128}}};
  // Constant states make each answer depend on its own chunk alone.
  const std::vector<float> zeros(128, 0.0f);
  auto answer = [zeros](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
    const platform::MultiArray audio = *input.featureValue("audio_input");
    const float* samples = audio.data<float>();  // the manager's pooled contiguous float32 input
    const std::int64_t count = audio.count();
    float energy = 0;
    for (std::int64_t i = 64; i < count; ++i) energy += samples[i] * samples[i];
    // The mean is over the chunk without its context, so the input must hold more than 64 samples.
    // A steady 0.001 gives 0.001 / 0.02 = 0.05, and 0.01 gives 0.5.
    const double level = std::sqrt(energy / static_cast<double>(count - 64));
    platform::FeatureDictionary output;
    output["vad_output"] = arrayOf({static_cast<float>(std::min(1.0, level / 0.02))});
    output["new_hidden_state"] = arrayOf(zeros);
    output["new_cell_state"] = arrayOf(zeros);
    return output;
  };
  return std::make_shared<testing_support::FakeModel>(std::move(description), std::move(answer));
}

}  // namespace rivulet::testing
