/*
 * Runs a stage model and turns its result into floats or arrays, raising failures under the
 * caller's stage name. The provider returned by predict goes to singleOutput or orderedArrays
 * along with the same model, since both look up their values by the names in that model's
 * description. Nothing is kept between calls.
 */
#include "Rivulet/tts/styletts2/detail/StyleTTS2Stages.hpp"

#include <algorithm>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"

namespace rivulet::styletts2_detail {

// Building the provider happens inside the try too, so a rejected input is reported under the
// stage just like a failed run.
platform::DictionaryFeatureProvider predict(platform::Model& model, platform::FeatureDictionary inputs,
                                            const std::string& stage) {
  try {
    return model.prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  } catch (const std::exception& error) {
    throw StyleTTS2Error::inferenceFailed(stage, error.what());
  }
}

std::vector<std::string> orderedOutputs(const platform::Model& model) {
  std::vector<std::string> names;
  for (const auto& output : model.modelDescription().outputs) names.push_back(output.name);
  // The order is bytewise: "out_10" sorts before "out_2", which matters to callers that take
  // arrays by position.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<float> singleOutput(const platform::Model& model, const platform::FeatureProvider& result,
                                const std::string& stage) {
  const auto& outputs = model.modelDescription().outputs;
  // Emptiness is tested first because front() on an empty vector is undefined.
  const auto value = outputs.empty() ? std::nullopt : result.featureValue(outputs.front().name);
  if (!value) throw StyleTTS2Error::inferenceFailed(stage, "no output value");
  return StyleTTS2MultiArray::extractFloats(*value);
}

std::vector<platform::MultiArray> orderedArrays(const platform::Model& model,
                                                const platform::FeatureProvider& result,
                                                const std::string& stage, std::size_t expected) {
  const auto names = orderedOutputs(model);
  // The count must match exactly, as positions carry the meaning: 3 declared outputs where 2 are
  // expected fail before a value is read.
  if (names.size() != expected)
    throw StyleTTS2Error::inferenceFailed(
        stage, "expected " + std::to_string(expected) + " outputs, got " + std::to_string(names.size()));
  std::vector<platform::MultiArray> arrays;
  for (const auto& name : names) {
    auto value = result.featureValue(name);
    if (!value) throw StyleTTS2Error::inferenceFailed(stage, "missing output value(s)");
    arrays.push_back(std::move(*value));
  }
  return arrays;
}

}  // namespace rivulet::styletts2_detail
