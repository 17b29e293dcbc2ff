// Running one StyleTTS2 stage model and reading its outputs by the engine's rules: a
// one-output stage reads the first declared output; a stage with several reads its outputs
// in ascending name order. Failures become StyleTTS2Error(inferenceFailed) naming the stage.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::styletts2_detail {

platform::DictionaryFeatureProvider predict(platform::Model& model, platform::FeatureDictionary inputs,
                                            const std::string& stage);

// The model's output names, sorted.
std::vector<std::string> orderedOutputs(const platform::Model& model);

// The first declared output as floats.
std::vector<float> singleOutput(const platform::Model& model, const platform::FeatureProvider& result,
                                const std::string& stage);

// `expected` outputs in name order, as arrays.
std::vector<platform::MultiArray> orderedArrays(const platform::Model& model,
                                                const platform::FeatureProvider& result,
                                                const std::string& stage, std::size_t expected);

}  // namespace rivulet::styletts2_detail
