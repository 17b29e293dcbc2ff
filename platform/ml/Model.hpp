// A loaded compiled model, the state of a stateful model, and loading.
//
// A compiled model is a folder holding "model.pt" (a TorchScript archive) and
// "model.json" (its ModelDescription). Its main function is
// `forward(inputs: Dict[str, Tensor]) -> Dict[str, Tensor]`; a stateful model takes its
// state dictionary as a second argument and updates it in place (in-place tensor
// operations or replacing entries); a named function is the TorchScript method of that
// name, with the same calling convention.
//
// `Model` is an interface so that tests can answer predictions themselves. Predictions
// are thread-safe; predictions that share one ModelState must not overlap. A model whose
// metadata has "keeps_state_between_calls": "true" changes its own attributes on calls
// (a memo of earlier inputs), so its predictions run one at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "platform/ml/ModelDescription.hpp"

namespace platform {

// The mutable state of one stream through a stateful model, created by Model::makeState
// with every declared state zeroed. Thread-compatible.
class ModelState {
 public:
  virtual ~ModelState() = default;
  virtual std::vector<std::string> stateNames() const = 0;
  // The current buffer of state `name`, sharing its memory: writes reach the next
  // prediction. A prediction that replaces the entry leaves earlier handles on the old
  // buffer. Throws ModelError(invalidInput) for an unknown name.
  virtual MultiArray multiArray(const std::string& name) const = 0;
};

class Model {
 public:
  virtual ~Model() = default;

  virtual const ModelDescription& modelDescription() const = 0;
  virtual const ModelConfiguration& configuration() const = 0;

  // Runs the configured function. For the main function every described input must be
  // present (else ModelError(missingInput)) with an accepted shape (else
  // ModelError(invalidInput)); an input of another element type is converted to the
  // described one. The result holds every described output in its described type (a
  // missing one is ModelError(predictionFailed)); a named function receives all features
  // given and returns everything its dictionary holds. A stateful model must be given a
  // state (else ModelError(invalidInput)). Failures inside the model are
  // ModelError(predictionFailed).
  virtual DictionaryFeatureProvider prediction(const FeatureProvider& input) = 0;
  virtual DictionaryFeatureProvider prediction(const FeatureProvider& input, ModelState& state) = 0;

  // A fresh state for the described states. Throws ModelError(invalidInput) when the model
  // declares none.
  virtual std::unique_ptr<ModelState> makeState() = 0;

  // Loads the compiled model folder `path`. Throws ModelError: modelNotFound,
  // invalidDescription, loadFailed or functionNotFound (a described function or the
  // configured one missing from model.pt).
  static std::shared_ptr<Model> load(const std::filesystem::path& path,
                                     const ModelConfiguration& configuration = {});
};

}  // namespace platform
