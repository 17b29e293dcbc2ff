// Small operations the recognizers apply to multi-arrays and models.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

// Touches the first and the last element, so their pages are resident before the model
// reads the array. Does nothing for an empty array.
void prefetchToNeuralEngine(const platform::MultiArray& array);

// Sets every element of a 32-bit float or integer array to `value` (integers truncate
// toward zero); other types are left as they are. Not synchronized: the caller must not
// use the array elsewhere meanwhile.
void reset(platform::MultiArray& array, double value);

// A 32-bit integer array of `shape` (one element unless given) holding `value` in every
// element: the lengths, ids and flags recognizers hand their models.
platform::MultiArray int32Array(std::int32_t value, std::vector<std::int64_t> shape = {1});

// The model's prediction; its error reaches the caller unchanged.
platform::DictionaryFeatureProvider compatPrediction(platform::Model& model,
                                                     const platform::FeatureProvider& input);

}  // namespace rivulet
