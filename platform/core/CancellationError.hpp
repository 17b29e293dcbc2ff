// The caller's cancellation, raised where work notices that its stop token was requested
// (between attempts, before a transfer or a decoding step starts). Every package throws
// this one type, so a cancellation crosses package boundaries unchanged. Immutable; may be
// copied between threads.
#pragma once

#include "platform/core/Error.hpp"

namespace platform {

class CancellationError : public Error {
 public:
  CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace platform
