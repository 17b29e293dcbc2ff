// A diarization file (RTTM) that cannot be read: which line, and why. Immutable; safe to
// copy across threads.
#pragma once

#include <cstddef>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class RttmError : public Error {
 public:
  enum class Kind {
    unreadable,     // "<source>: cannot be read"
    malformedLine,  // "<source>:<line>: <reason>"
  };

  static RttmError unreadable(const std::string& source) {
    return RttmError(Kind::unreadable, source, 0, "");
  }
  static RttmError malformedLine(const std::string& source, std::size_t line, const std::string& reason) {
    return RttmError(Kind::malformedLine, source, line, reason);
  }

  Kind kind() const noexcept { return kind_; }
  // The 1-based line number of a malformed line; 0 otherwise.
  std::size_t line() const noexcept { return line_; }

 private:
  RttmError(Kind kind, const std::string& source, std::size_t line, const std::string& reason);

  Kind kind_;
  std::size_t line_;
};

}  // namespace rivulet
