// Output backings of a prediction: named arrays the caller owns and wants a model's outputs
// written into, so that state arrays and scalar results are refilled in place rather than
// replaced at every step.
#pragma once

#include <map>
#include <string>

#include "platform/ml/Model.hpp"

namespace rivulet::detail {

// The options of one owner's predictions; each step replaces `outputBackings` before it
// predicts. Thread-compatible: one decoding at a time.
struct PredictionOptions {
  std::map<std::string, platform::MultiArray> outputBackings{};
};

// Runs `model` on `input`, copies every output that has a backing of the same element
// count into that backing (converting the element type) and returns the outputs with the backings in their
// place. An output whose count differs from its backing's is returned as the model made it. Throws what the
// model throws.
platform::DictionaryFeatureProvider predict(platform::Model& model, const platform::FeatureProvider& input,
                                            const PredictionOptions& options);

}  // namespace rivulet::detail
