// The exception base of the Whisper package: every error Susurra throws derives from
// susurra::Error. Immutable; may be copied between threads.
#pragma once

#include "Tallow/core/Error.hpp"

namespace susurra {

class Error : public tallow::Error {
 public:
  using tallow::Error::Error;
};

}  // namespace susurra
