// The Supertonic-3 engine's error: a closed set of kinds, each with its English message
// (`what()`). Immutable; safe to copy across threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

// Each kind has a factory of the same name in Supertonic3Error. As the constructor is private, a
// new kind needs a new factory before it can be raised.
enum class Supertonic3ErrorKind {
  modelFileNotFound,
  corruptedModel,
  downloadFailed,
  unsupportedLanguage,
  voiceStyleLoadFailed,
  voiceStyleShapeMismatch,
  unicodeIndexerLoadFailed,
  configLoadFailed,
  // Long input alone does not cause this, since the manager splits it; it is raised when a piece
  // over the encoder's limit cannot be cut further.
  textTooLong,
  inferenceFailed,
  invalidTensorShape,
  notInitialized,
  emptyText,
};

// Adds the stage name to the kind and message passed to EngineError. Fresh instances come only
// from the static factories, which keeps each kind tied to its own wording.
class Supertonic3Error : public EngineError<Supertonic3ErrorKind> {
 public:
  static Supertonic3Error modelFileNotFound(const std::string& name);
  static Supertonic3Error corruptedModel(const std::string& name, const std::string& underlying);
  static Supertonic3Error downloadFailed(const std::string& text);
  static Supertonic3Error unsupportedLanguage(const std::string& code);
  static Supertonic3Error voiceStyleLoadFailed(const std::string& path, const std::string& underlying);
  // Both shapes have the same type, so swapping `expected` and `got` compiles and only shows in
  // the message.
  static Supertonic3Error voiceStyleShapeMismatch(const std::string& component,
                                                  const std::vector<std::int64_t>& expected,
                                                  const std::vector<std::int64_t>& got);
  static Supertonic3Error unicodeIndexerLoadFailed(const std::string& text);
  static Supertonic3Error configLoadFailed(const std::string& text);
  static Supertonic3Error textTooLong(std::int64_t charCount, std::int64_t maxLength);
  static Supertonic3Error inferenceFailed(const std::string& stage, const std::string& underlying);
  static Supertonic3Error invalidTensorShape(const std::string& stage, const std::string& expected,
                                             const std::string& got);
  static Supertonic3Error notInitialized();
  static Supertonic3Error emptyText();

  // The stage of inferenceFailed and invalidTensorShape, the component of a shape mismatch,
  // else empty.
  const std::string& stage() const noexcept { return stage_; }

  // "[1, 50, 256]".
  static std::string formatShape(const std::vector<std::int64_t>& shape);

 private:
  // Not explicit on purpose of use: the factories return braced lists, which an explicit
  // constructor would reject.
  Supertonic3Error(Kind kind, const std::string& message, std::string stage = {});

  std::string stage_;
};

}  // namespace rivulet
