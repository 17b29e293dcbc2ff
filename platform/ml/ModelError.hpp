// The error of the model layer: a kind and a message naming the model, feature or file.
#pragma once

#include <string>

#include "platform/core/Error.hpp"

namespace platform {

class ModelError : public Error {
 public:
  enum class Kind {
    modelNotFound,       // the folder, model.pt or model.json is missing
    invalidDescription,  // model.json is not a valid description
    loadFailed,          // model.pt is not a loadable TorchScript archive
    functionNotFound,    // the configured function is not in the model
    missingInput,        // a described input was not given
    invalidInput,        // an input of the wrong rank or dimensions, or a missing state
    predictionFailed,    // the model raised, or returned no value for a described output
    compileFailed,       // a package could not be validated or copied
  };

  ModelError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace platform
