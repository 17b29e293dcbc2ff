// The exception base of the Whisper support package: every error Tallow throws derives
// from tallow::Error. Immutable; may be copied between threads.
#pragma once

#include <stdexcept>
#include <string>

namespace tallow {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // The description shown to a user; the same text as what().
  std::string errorDescription() const { return what(); }
};

}  // namespace tallow
