// The errors of the model download layer, each kind with its English message (`what()`).
// Values are immutable and may be copied between threads.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/core/Error.hpp"
#include "platform/core/Error.hpp"

namespace rivulet {

class DownloadError : public rivulet::Error {
 public:
  enum class Kind {
    rateLimited,
    downloadFailed,
    modelNotFound,
    htmlErrorResponse,
    invalidArtifact,
    stalled,
    networkDisabled,
    modelMissing,
    invalidResponse,
    conversionFailed,
    converterMissing,
  };

  // "Hugging Face rate limit encountered: " + message (the status is not in the text).
  static DownloadError rateLimited(int statusCode, std::string message);
  // "Failed to download " + path + ": " + the underlying error's description.
  static DownloadError downloadFailed(std::string path, std::exception_ptr underlying);
  static DownloadError modelNotFound(std::string path);
  static DownloadError htmlErrorResponse(std::string path, std::string snippet);
  static DownloadError invalidArtifact(std::string path, std::string reason);
  // The window is written in whole seconds, truncated toward zero.
  static DownloadError stalled(std::string path, double window);
  static DownloadError networkDisabled(std::string operation);
  static DownloadError modelMissing(std::string repo, std::vector<std::string> missing);
  static DownloadError invalidResponse();
  // "Failed to convert " + path + ": " + the converter's own message.
  static DownloadError conversionFailed(std::string path, std::string message);
  // No model converter to make `path` with, found before anything is fetched: "Cannot make "
  // + path + ": " + where it was looked for and how to name one.
  static DownloadError converterMissing(std::string path, std::string message);

  Kind kind() const noexcept { return kind_; }
  // The message text; never empty.
  std::string errorDescription() const { return what(); }

  // Payloads; each is empty or zero for the kinds that do not carry it.
  int statusCode() const noexcept { return statusCode_; }
  const std::string& message() const noexcept { return text_; }  // rateLimited
  const std::string& path() const noexcept { return path_; }
  const std::exception_ptr& underlying() const noexcept { return underlying_; }
  const std::string& snippet() const noexcept { return text_; }  // htmlErrorResponse
  // invalidArtifact, conversionFailed, converterMissing
  const std::string& reason() const noexcept { return text_; }
  double window() const noexcept { return window_; }
  const std::string& operation() const noexcept { return text_; }  // networkDisabled
  const std::string& repo() const noexcept { return path_; }       // modelMissing
  const std::vector<std::string>& missing() const noexcept { return missing_; }

 private:
  DownloadError(Kind kind, const std::string& description);

  Kind kind_;
  int statusCode_ = 0;
  std::string path_;
  std::string text_;
  std::exception_ptr underlying_;
  double window_ = 0;
  std::vector<std::string> missing_;
};

// The error of an HTTP answer with an unexpected status, in the domain "HTTP" with the
// status as its code.
class HttpStatusError : public rivulet::Error {
 public:
  explicit HttpStatusError(int statusCode);
  int code() const noexcept { return code_; }
  static constexpr const char* domain() { return "HTTP"; }

 private:
  int code_;
};

// The description of any error held in `error` (its `what()`), or a fixed text.
using platform::describe;

}  // namespace rivulet
