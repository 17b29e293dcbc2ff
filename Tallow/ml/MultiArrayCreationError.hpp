// The failure to create a half-precision model array's backing buffer. Immutable.
#pragma once

#include "Tallow/core/Error.hpp"

namespace tallow {

class MultiArrayCreationError : public Error {
 public:
  enum class Code { pixelBufferFailed };
  static MultiArrayCreationError pixelBufferFailed() {
    return MultiArrayCreationError("Failed to create IOSurface-backed pixel buffer for MLMultiArray");
  }
  Code code() const noexcept { return Code::pixelBufferFailed; }

 private:
  using Error::Error;
};

}  // namespace tallow
