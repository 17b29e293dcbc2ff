/*
 * Turns a missing model output into an error that names both model and output, so callers receive
 * an array without having to test an optional.
 */
#include "Rivulet/asr/ModelOutput.hpp"

#include <optional>
#include <string>
#include <utility>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet {

platform::MultiArray requiredOutput(const platform::DictionaryFeatureProvider& outputs,
                                    std::string_view model, std::string_view name) {
  std::optional<platform::MultiArray> value = outputs.featureValue(std::string(name));
  if (!value)
    throw ASRError::processingFailed(std::string(model) + " produced no `" + std::string(name) + "`");
  return std::move(*value);
}

}  // namespace rivulet
