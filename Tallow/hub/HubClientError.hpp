// The errors of hub requests and configuration files, each with its fixed English text.
// Immutable; may be copied between threads.
#pragma once

#include <string>

#include "Tallow/core/Error.hpp"

namespace tallow {

// The constructor is private, so a code and its text are paired only in the factories below; a new
// kind of failure needs both a Code and a factory.
class HubClientError : public Error {
 public:
  enum class Code {
    httpStatusCode,
    jsonSerialization,
    downloadError,
    fileNotFound,
    networkError,
    resourceNotFound,
    configurationMissing,
    fileSystemError,
    parseError,
    authorizationRequired,
    parse,
    unexpectedError,
  };

  // The status is set after construction because the constructor takes none: 503 gives the text
  // "HTTP error with status code: 503", status() 503 and an empty payload.
  static HubClientError httpStatusCode(int status) {
    HubClientError error(Code::httpStatusCode, "HTTP error with status code: " + std::to_string(status));
    error.status_ = status;
    return error;
  }
  // Adds no prefix: the message is the whole description, and the URL goes only into the payload.
  // The description therefore names the file only if the message does.
  static HubClientError jsonSerialization(std::string fileUrl, std::string message) {
    HubClientError error(Code::jsonSerialization, message);
    error.payload_ = std::move(fileUrl);
    return error;
  }
  // The text is stored twice, behind the prefix in the description and bare in payload(), so a
  // caller need not cut the prefix off. The later factories that take an argument do the same.
  static HubClientError downloadError(const std::string& text) {
    return HubClientError(Code::downloadError, "Download failed: " + text, text);
  }
  static HubClientError fileNotFound(const std::string& text) {
    return HubClientError(Code::fileNotFound, "File not found: " + text, text);
  }
  static HubClientError networkError(const std::string& description) {
    return HubClientError(Code::networkError, "Network error: " + description, description);
  }
  static HubClientError resourceNotFound(const std::string& text) {
    return HubClientError(Code::resourceNotFound, "Resource not found: " + text, text);
  }
  static HubClientError configurationMissing(const std::string& text) {
    return HubClientError(Code::configurationMissing, "Required configuration file missing: " + text, text);
  }
  static HubClientError fileSystemError(const std::string& description) {
    return HubClientError(Code::fileSystemError, "File system error: " + description, description);
  }
  static HubClientError parseError(const std::string& text) {
    return HubClientError(Code::parseError, "Parse error: " + text, text);
  }
  static HubClientError authorizationRequired() {
    return HubClientError(Code::authorizationRequired,
                          "Authentication required. Please provide a valid Hugging Face token.");
  }
  // Separate from parseError: it takes no detail, so payload() is empty and code() is Code::parse.
  static HubClientError parse() { return HubClientError(Code::parse, "Failed to parse server response."); }
  static HubClientError unexpectedError() {
    return HubClientError(Code::unexpectedError, "An unexpected error occurred.");
  }

  Code code() const noexcept { return code_; }
  // The status of httpStatusCode; 0 otherwise.
  int status() const noexcept { return status_; }
  // The text payload (for jsonSerialization: the file URL).
  const std::string& payload() const noexcept { return payload_; }

 private:
  HubClientError(Code code, const std::string& description, std::string payload = {})
      : Error(description), code_(code), payload_(std::move(payload)) {}
  Code code_;
  int status_ = 0;
  std::string payload_;
};

}  // namespace tallow
