// Reading a recognizer model's prediction: an output the family's models must give.
#pragma once

#include <string_view>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

// Output `name` of `outputs`; throws ASRError(processingFailed) "<model> produced no `<name>`"
// when the model gave none (`model` names the family and the model, "Paraformer encoder").
platform::MultiArray requiredOutput(const platform::DictionaryFeatureProvider& outputs,
                                    std::string_view model, std::string_view name);

}  // namespace rivulet
