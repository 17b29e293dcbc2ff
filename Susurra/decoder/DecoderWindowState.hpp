// What a text-decoder model keeps for the calls of one window decode (the window's
// cross-attention keys and values, computed by the first call), for models that declare a
// state. A state belongs to the model that made it: given another model (one loaded while
// the decode ran), it starts afresh.
//
// Not shared: one decode uses it from one thread.
#pragma once

#include <memory>

#include "platform/ml/Model.hpp"

namespace susurra {

class DecoderWindowState {
 public:
  // The state to run `model` with: the one kept for it, else a fresh one, kept from now on.
  // Nothing when the model declares no state.
  platform::ModelState* forModel(const std::shared_ptr<platform::Model>& model);

 private:
  std::shared_ptr<platform::Model> model_;
  std::unique_ptr<platform::ModelState> state_;
};

}  // namespace susurra
