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
    unreadable,       // "<source>: cannot be read[: <reason>]"
    malformedLine,    // "<source>:<line>: <reason>"
    tooManySpeakers,  // "<source>:<line>: recording "<file>" names more than <limit> speakers"
  };

  // `reason` may be empty.
  static RttmError unreadable(const std::string& source, const std::string& reason = "") {
    return RttmError(Kind::unreadable, source, 0, reason);
  }
  static RttmError malformedLine(const std::string& source, std::size_t line, const std::string& reason) {
    return RttmError(Kind::malformedLine, source, line, reason);
  }
  static RttmError tooManySpeakers(const std::string& source, std::size_t line, const std::string& file,
                                   std::size_t limit) {
    return RttmError(Kind::tooManySpeakers, source, line,
                     "recording \"" + file + "\" names more than " + std::to_string(limit) + " speakers");
  }

  Kind kind() const noexcept { return kind_; }
  // The 1-based line number of a malformed line or the speaker past the limit; 0 otherwise.
  std::size_t line() const noexcept { return line_; }

 private:
  RttmError(Kind kind, const std::string& source, std::size_t line, const std::string& reason);

  Kind kind_;
  std::size_t line_;
};

}  // namespace rivulet
