// What the synthesis engines' errors share: a closed set of kinds (the engine's own
// enumeration), each with its English message, `what()`, also `errorDescription()`. An
// engine's error derives from it and keeps its own factories and texts. Immutable; safe to
// copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

template <typename KindType>
class EngineError : public rivulet::Error {
 public:
  using Kind = KindType;

  Kind kind() const noexcept { return kind_; }
  std::string errorDescription() const { return what(); }

 protected:
  EngineError(Kind kind, const std::string& message) : rivulet::Error(message), kind_(kind) {}

 private:
  Kind kind_;
};

// The error of four kinds, each carrying one text, that the shared synthesis side and the
// ReridaVOR engine both raise, each as a type of its own (`Derived`).
enum class TextPayloadErrorKind {
  downloadFailed,    // "Download failed: <text>"
  corruptedModel,    // "Model <text> is corrupted"
  modelNotFound,     // "Model <text> not found"
  processingFailed,  // "Processing failed: <text>"
};

template <typename Derived>
class TextPayloadError : public EngineError<TextPayloadErrorKind> {
 public:
  static Derived downloadFailed(const std::string& text) {
    return Derived(Kind::downloadFailed, "Download failed: " + text, text);
  }
  static Derived corruptedModel(const std::string& text) {
    return Derived(Kind::corruptedModel, "Model " + text + " is corrupted", text);
  }
  static Derived modelNotFound(const std::string& text) {
    return Derived(Kind::modelNotFound, "Model " + text + " not found", text);
  }
  static Derived processingFailed(const std::string& text) {
    return Derived(Kind::processingFailed, "Processing failed: " + text, text);
  }

  // The message or model name the error carries.
  const std::string& payload() const noexcept { return payload_; }

 protected:
  TextPayloadError(Kind kind, const std::string& message, std::string payload)
      : EngineError(kind, message), payload_(std::move(payload)) {}

 private:
  std::string payload_;
};

}  // namespace rivulet
