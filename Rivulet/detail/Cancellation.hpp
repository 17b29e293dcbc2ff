// The recognizer's cancellation: a requested stop token ends the operation with an error.
#pragma once

#include <stop_token>

#include "Rivulet/CancellationError.hpp"

namespace rivulet::detail {

// The caller cancelled the operation: the package's one cancellation error, which the
// hub's recovery rules recognise.
using Cancelled = CancellationError;

inline void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw Cancelled();
}

}  // namespace rivulet::detail
