// The two functions of the ReridaVOR stateful multifunction model ("pocket_state"):
// `prefill` writes conditioning into the shared key-value state, `generate` runs one
// language-model step with the flow decoder built in. Both are loaded from the same
// compiled model; a state made from one serves both. Plain value; the models are shared.
#pragma once

#include <memory>

#include "platform/ml/Model.hpp"

namespace rivulet {

struct ReridaVorStateModels {
  std::shared_ptr<platform::Model> prefill;
  std::shared_ptr<platform::Model> generate;
};

}  // namespace rivulet
