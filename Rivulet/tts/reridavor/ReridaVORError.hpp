// The ReridaVOR engine's error: a closed set of kinds, each carrying one text, with its
// English message (`what()`). Immutable; safe to copy across threads.
#pragma once

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

class ReridaVORError : public TextPayloadError<ReridaVORError> {
 private:
  friend class TextPayloadError<ReridaVORError>;
  using TextPayloadError::TextPayloadError;
};

}  // namespace rivulet
