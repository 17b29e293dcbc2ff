// One prediction of a model stage: the input handed over under its feature name as it is,
// the named output returned as the model produced it. Stateless; thread-safe.
#pragma once

#include <memory>
#include <stop_token>

#include "platform/ml/Model.hpp"

namespace susurra {

// Throws WhisperError(modelsUnavailable) "Models are unavailable" for a null model,
// platform::CancellationError when `stop` is requested, the model's ModelError unchanged,
// and WhisperError(audioProcessingFailed) when the output lacks `outputName`.
platform::MultiArray predictStage(const std::shared_ptr<platform::Model>& model, const char* inputName,
                                  const platform::MultiArray& input, const char* outputName,
                                  std::stop_token stop);

}  // namespace susurra
