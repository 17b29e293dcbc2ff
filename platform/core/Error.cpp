/*
 * Builds the text of a failed system call from its errno value, and turns a stored exception of
 * whatever type back into text.
 */
#include "platform/core/Error.hpp"

#include <cerrno>
#include <cstring>
#include <exception>

namespace platform {
namespace {

std::string describe(int code, const std::string& operation, const std::string& path) {
  std::string text = operation + ": " + std::strerror(code);
  if (!path.empty()) text += " (" + path + ")";
  return text;
}

bool isKnownErrno(int code) {
  // Linux errno values run from 1 to EHWPOISON (133).
  return code > 0 && code <= 133;
}

}  // namespace

// The base is initialised first, so describe() reads `operation` before it is moved into the
// member.
PosixError::PosixError(int code, std::string operation, std::string path)
    : Error(describe(code, operation, path)), code_(code), operation_(std::move(operation)) {}

std::string PosixError::reason() const { return std::strerror(code_); }

PosixError PosixError::fromErrno(std::string operation, std::string path) {
  const int code = errno;
  // An errno of 0 or 200 falls outside the known range and is reported as EIO.
  return PosixError(isKnownErrno(code) ? code : EIO, std::move(operation), std::move(path));
}

std::string describe(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  // An exception_ptr gives no direct access to its exception; rethrowing it here is how its type
  // and text are reached.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace platform
