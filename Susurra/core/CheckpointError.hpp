// The failures of making a Whisper set from its public checkpoint, each with its English
// message. Immutable; may be copied between threads.
#pragma once

#include <string>

#include "Susurra/core/Error.hpp"

namespace susurra {

class CheckpointError : public Error {
 public:
  enum class Code {
    noCheckpoint,      // no public checkpoint converts into the model
    conversionFailed,  // the converter could not start, refused the checkpoint or made another set
    converterMissing,  // no converter was found, so nothing was fetched
  };

  // "No public checkpoint converts into " + model.
  static CheckpointError noCheckpoint(const std::string& model) {
    return {Code::noCheckpoint, "No public checkpoint converts into " + model, {}};
  }
  // "Failed to convert " + checkpoint + ": " + reason.
  static CheckpointError conversionFailed(const std::string& checkpoint, std::string reason) {
    return {Code::conversionFailed, "Failed to convert " + checkpoint + ": " + reason, std::move(reason)};
  }

  // "Cannot make " + model + ": " + where the converter was looked for and how to name one.
  static CheckpointError converterMissing(const std::string& model, std::string places) {
    return {Code::converterMissing, "Cannot make " + model + ": " + places, std::move(places)};
  }

  Code code() const noexcept { return code_; }
  // The converter's own message (conversionFailed) or where it was looked for
  // (converterMissing); empty otherwise.
  const std::string& reason() const noexcept { return reason_; }

 private:
  CheckpointError(Code code, const std::string& message, std::string reason)
      : Error(message), code_(code), reason_(std::move(reason)) {}

  Code code_;
  std::string reason_;
};

}  // namespace susurra
