// Small operations the recognizers apply to multi-arrays and models.
#pragma once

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

// The model's prediction; its error reaches the caller unchanged.
platform::DictionaryFeatureProvider compatPrediction(platform::Model& model,
                                                     const platform::FeatureProvider& input);

}  // namespace rivulet
