// The downloader's own failures (no response status in range, a size that does not match,
// no session). Immutable; may be copied between threads.
#pragma once

#include "Tallow/core/Error.hpp"

namespace tallow {

class DownloadError : public Error {
 public:
  enum class Code { invalidDownloadLocation, unexpectedError, tempFileNotFound };
  static DownloadError unexpectedError() { return DownloadError(Code::unexpectedError, "unexpectedError"); }
  Code code() const noexcept { return code_; }

 private:
  DownloadError(Code code, const char* text) : Error(text), code_(code) {}
  Code code_;
};

}  // namespace tallow
