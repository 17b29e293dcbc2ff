// The caller's cancellation, raised where the package itself notices a requested stop token
// (between attempts, before a transfer or a decoding step starts).
#pragma once

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class CancellationError : public rivulet::Error {
 public:
  CancellationError() : rivulet::Error("The operation was cancelled.") {}
};

}  // namespace rivulet
