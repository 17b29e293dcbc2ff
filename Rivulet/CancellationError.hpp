// The caller's cancellation, raised where the package itself notices a requested stop token
// (between attempts, before a transfer or a decoding step starts).
#pragma once

#include "Rivulet/RivuletError.hpp"

namespace rivulet {

class CancellationError : public RivuletError {
 public:
  CancellationError() : RivuletError("The operation was cancelled.") {}
};

}  // namespace rivulet
