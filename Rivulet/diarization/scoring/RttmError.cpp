/*
 * Builds the message text from the kind, source, line and reason, and keeps kind and line for
 * callers to query.
 */
#include "Rivulet/diarization/scoring/RttmError.hpp"

namespace rivulet {
namespace {

std::string describe(RttmError::Kind kind, const std::string& source, std::size_t line,
                     const std::string& reason) {
  switch (kind) {
    case RttmError::Kind::unreadable:
      return source + ": cannot be read" + (reason.empty() ? "" : ": " + reason);
    case RttmError::Kind::malformedLine:
    case RttmError::Kind::tooManySpeakers:
      return source + ":" + std::to_string(line) + ": " + reason;
  }
  // Reached only by a value outside the enumerators, so that every path returns text.
  return source;
}

}  // namespace

RttmError::RttmError(Kind kind, const std::string& source, std::size_t line, const std::string& reason)
    : Error(describe(kind, source, line, reason)), kind_(kind), line_(line) {}

}  // namespace rivulet
