// The bytes of one download received so far, kept on disk so that a later attempt can
// resume them with a range request. Two files: P (the bytes) and P.etag (the validator they
// came with, UTF-8 text: the ETag unless weak, else the Last-Modified date). Bytes without a
// validator cannot be trusted and are dropped before a new attempt.
//
// A value naming paths; thread-compatible. Callers keep one transfer per partial file (a
// PathLock on its destination).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/net/HttpClient.hpp"

namespace platform {

// Where the next attempt starts.
struct ResumePoint {
  enum class Kind {
    fresh,     // from byte zero; nothing trustworthy is kept
    resume,    // from `offset`, if the server still has the bytes `validator` names
    complete,  // the partial file is as long as expected; check it before using it
  };
  Kind kind = Kind::fresh;
  std::int64_t offset = 0;
  std::string validator;
};

class PartialFile {
 public:
  explicit PartialFile(std::filesystem::path path);

  const std::filesystem::path& path() const noexcept { return path_; }
  const std::filesystem::path& validatorPath() const noexcept { return validatorPath_; }

  // Bytes on disk; 0 when the file is missing.
  std::int64_t size() const;

  // Decides how the next attempt starts, given the expected size (below 1: unknown).
  // Deletes both files when bytes have no validator, or an empty one; a missing or empty
  // partial file starts fresh and keeps its validator.
  ResumePoint resumePoint(std::int64_t expectedSize) const;

  // Keeps the validator in step with the body a response starts writing from byte zero
  // (a 2xx answer other than 206): stores the response's validator, or deletes the stored
  // one when it has none. Other answers leave it. Write failures are ignored: a lost
  // validator only costs a restart.
  void recordValidatorOf(const HttpResponse& response) const;
  // Deletes the validator once the bytes are complete (with the temporary of a validator
  // whose writing was interrupted).
  void forgetValidator() const;
  // Deletes both files (and that temporary).
  void clear() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path validatorPath_;
};

// Sets "Range: bytes=<offset>-" and "If-Range: <validator>" for a resume point of kind
// resume; leaves `request` alone otherwise.
void setResumeRange(HttpRequest& request, const ResumePoint& point);

// The validator a response gives its body: the ETag unless it is weak, else the
// Last-Modified date, else nullopt.
std::optional<std::string> resumeValidator(const HttpResponse& response);

}  // namespace platform
