// Why a recording could not start or went on no further. The message of each case is
// the sentence the status line shows.
#pragma once

#include "Quedra/core/Error.hpp"

namespace quedra {

class CaptureError : public Error {
 public:
  enum class Code {
    deviceUnavailable,  // the chosen microphone is not connected
    couldNotStart,      // no default microphone, or the server would not record
    interrupted,        // the device went away or the server ended the recording
    unsupportedFormat,  // audio that cannot be turned into the recording's format
  };

  explicit CaptureError(Code code);

  Code code() const noexcept { return code_; }
  static const char* description(Code code);
  // "deviceUnavailable", "couldNotStart", ...: the case as records name it.
  static const char* caseName(Code code);

  // Errors are the same when their cases are.
  friend bool operator==(const CaptureError& a, const CaptureError& b) { return a.code_ == b.code_; }

 private:
  Code code_;
};

}  // namespace quedra
