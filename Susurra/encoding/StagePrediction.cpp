/*
 * Performs a single-input, single-output prediction, checking model and cancellation first so that
 * neither failure costs a model run.
 */
#include "Susurra/encoding/StagePrediction.hpp"

#include <string>

#include "Susurra/core/WhisperError.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {

platform::MultiArray predictStage(const std::shared_ptr<platform::Model>& model, const char* inputName,
                                  const platform::MultiArray& input, const char* outputName,
                                  std::stop_token stop) {
  if (!model) throw WhisperError::modelsUnavailable();
  // The token is consulted only here and is not handed to the model, so a later stop request
  // leaves a running prediction to finish.
  if (stop.stop_requested()) throw platform::CancellationError();
  const auto output = model->prediction(platform::DictionaryFeatureProvider({{inputName, input}}));
  auto value = output.featureValue(outputName);
  if (!value) throw WhisperError::audioProcessingFailed(std::string("Model output lacks ") + outputName);
  return *value;
}

}  // namespace susurra
