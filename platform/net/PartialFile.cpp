/*
 * Decides from two files on disk whether a download can go on where it stopped. Before an attempt,
 * resumePoint() weighs the byte count against the stored validator and setResumeRange() turns the
 * result into request headers; once a response arrives, recordValidatorOf() brings the validator
 * in line with the new body. Old bytes must be gone before a new validator is recorded, or a crash
 * in between would pair the two.
 */
#include "platform/net/PartialFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The temporary a validator is written to before it is renamed over the validator.
fs::path validatorTemporary(const fs::path& validator) { return validator.string() + ".tmp"; }

// Replaces the validator file whole (write a temporary, rename it over). No flush to the
// device: a validator lost in a crash only costs a restart of that file's download.
void writeValidator(const fs::path& validator, const std::string& value) {
  const fs::path temporary = validatorTemporary(validator);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // A short write counts as a failure, so a cut-off validator is not renamed into place.
  const bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), validator.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace

// The second path is built from the member, because the parameter has been moved from by then;
// this relies on path_ being declared first.
PartialFile::PartialFile(fs::path path) : path_(std::move(path)), validatorPath_(path_.string() + ".etag") {}

std::int64_t PartialFile::size() const {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) return 0;
  return static_cast<std::int64_t>(status.st_size);
}

ResumePoint PartialFile::resumePoint(std::int64_t expectedSize) const {
  const std::int64_t bytes = size();
  std::optional<std::string> stored;
  try {
    stored = files::read(validatorPath_);
  } catch (const Error&) {
  }
  if (!stored) {
    if (bytes >= 1) clear();
    return {};
  }
  if (bytes == 0) return {};
  std::string validator(unicode::trimWhitespace(*stored));
  if (validator.empty()) {
    clear();
    return {};
  }
  // With 900 bytes expected, 400 on disk resume at offset 400, and 900 or more count as complete.
  // With an unknown size the result is resume, however many bytes there are.
  if (expectedSize < 1 || bytes < expectedSize)
    return {ResumePoint::Kind::resume, bytes, std::move(validator)};
  return {ResumePoint::Kind::complete, bytes, std::move(validator)};
}

void PartialFile::recordValidatorOf(const HttpResponse& response) const {
  const int status = response.statusCode;
  // A 206 continues the bytes already kept, so their validator still holds.
  if (status == 206 || status < 200 || status > 299) return;
  if (const auto value = resumeValidator(response)) {
    writeValidator(validatorPath_, *value);
  } else {
    forgetValidator();
  }
}

void PartialFile::forgetValidator() const {
  std::error_code ignored;
  fs::remove(validatorPath_, ignored);
  // What a process killed while writing the validator left.
  fs::remove(validatorTemporary(validatorPath_), ignored);
}

void PartialFile::clear() const {
  std::error_code ignored;
  fs::remove(path_, ignored);
  forgetValidator();
}

void setResumeRange(HttpRequest& request, const ResumePoint& point) {
  if (point.kind != ResumePoint::Kind::resume) return;
  request.headers.set("Range", "bytes=" + std::to_string(point.offset) + "-");
  // Makes the server send the whole body with a 200 if its copy has changed, instead of a range
  // that does not fit the kept bytes.
  request.headers.set("If-Range", point.validator);
}

std::optional<std::string> resumeValidator(const HttpResponse& response) {
  // A weak ETag promises equivalent content, not identical bytes, so it cannot vouch for joining
  // two pieces.
  if (const auto etag = response.headers.value("ETag"); etag && etag->rfind("W/", 0) != 0) return etag;
  return response.headers.value("Last-Modified");
}

}  // namespace platform
