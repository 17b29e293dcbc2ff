// Why a model could not be turned into an engine in this build. The message of each case
// is the sentence the status line shows after "Model failed: ".
#pragma once

#include "Quedra/core/Error.hpp"

namespace quedra {

class SpeechError : public Error {
 public:
  enum class Code {
    whisperUnavailable,  // the Whisper package is not part of this build
  };

  explicit SpeechError(Code code) : Error(description(code)), code_(code) {}

  Code code() const noexcept { return code_; }
  static const char* description(Code code) {
    switch (code) {
      case Code::whisperUnavailable:
        break;
    }
    return "Whisper models are not available in this build.";
  }

 private:
  Code code_;
};

}  // namespace quedra
