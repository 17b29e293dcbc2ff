// The shared error of the synthesis side: a closed set of kinds, each with its English
// message (`what()`, also `errorDescription()`). Immutable; safe to copy across threads.
#pragma once

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

class TTSError : public TextPayloadError<TTSError> {
 private:
  friend class TextPayloadError<TTSError>;
  using TextPayloadError::TextPayloadError;
};

}  // namespace rivulet
