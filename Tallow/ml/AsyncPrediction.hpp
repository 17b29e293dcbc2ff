// Running a model's prediction for a caller that may cancel it. The call is synchronous:
// it runs the prediction on the calling thread (callers that must not block run it on a
// worker of their own). Thread-safe to the extent Model::prediction is: concurrent calls
// on one model are safe, concurrent calls that share one ModelState are not.
#pragma once

#include <stop_token>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"

namespace tallow {

// The outputs of `model` for `input`. Throws platform::CancellationError, without running
// the model, when `stop` was requested before the call; a prediction that has started runs
// to its end and its result is returned. Any error of the prediction itself (a
// platform::ModelError, or whatever a test model throws) passes on unchanged.
platform::DictionaryFeatureProvider asyncPrediction(platform::Model& model,
                                                    const platform::FeatureProvider& input,
                                                    std::stop_token stop = {});

// The same for a stateful model, which updates `state` in place.
platform::DictionaryFeatureProvider asyncPrediction(platform::Model& model,
                                                    const platform::FeatureProvider& input,
                                                    platform::ModelState& state, std::stop_token stop = {});

}  // namespace tallow
