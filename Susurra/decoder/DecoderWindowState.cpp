/*
 * Keeps one model state and replaces it when a different model object, compared by pointer, asks.
 */
#include "Susurra/decoder/DecoderWindowState.hpp"

namespace susurra {

platform::ModelState* DecoderWindowState::forModel(const std::shared_ptr<platform::Model>& model) {
  if (!model || model->modelDescription().states.empty()) return nullptr;
  if (model != model_ || !state_) {
    // If this throws, model_ still matches the old state.
    state_ = model->makeState();
    model_ = model;
  }
  return state_.get();
}

}  // namespace susurra
