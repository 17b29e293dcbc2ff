// The exception base of the platform layer, and the error of a failed POSIX call.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// Base of every exception the platform layer throws.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A POSIX call failed. `code()` is the errno value read right after the call.
class PosixError : public Error {
 public:
  // `operation` names the call ("open", "rename", ...); `path` may be empty.
  PosixError(int code, std::string operation, std::string path = {});

  int code() const noexcept { return code_; }
  const std::string& operation() const noexcept { return operation_; }
  // The failure as the system names it ("Read-only file system"), for a person: without the
  // call and the file, which may be a temporary one the person never sees.
  std::string reason() const;

  // Takes errno now and wraps it; errno values this system does not know become EIO.
  static PosixError fromErrno(std::string operation, std::string path = {});

 private:
  int code_;
  std::string operation_;
};

// The description of any error held in `error` (its `what()`), or a fixed text for a null
// pointer and for exceptions that are not std::exception.
std::string describe(const std::exception_ptr& error);

}  // namespace platform
