/*
 * Puts a single cancellation check in front of a model's prediction; after it the stop token is
 * not consulted again, and the call blocks until the model returns or throws.
 */
#include "Tallow/ml/AsyncPrediction.hpp"

#include "platform/core/CancellationError.hpp"

namespace tallow {

platform::DictionaryFeatureProvider asyncPrediction(platform::Model& model,
                                                    const platform::FeatureProvider& input,
                                                    std::stop_token stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
  return model.prediction(input);
}

platform::DictionaryFeatureProvider asyncPrediction(platform::Model& model,
                                                    const platform::FeatureProvider& input,
                                                    platform::ModelState& state, std::stop_token stop) {
  // Checking before the prediction leaves `state` untouched when the call is cancelled.
  if (stop.stop_requested()) throw platform::CancellationError();
  return model.prediction(input, state);
}

}  // namespace tallow
