// The recognizer's cancellation: a requested stop token ends the operation with an error.
#pragma once

#include <stop_token>

#include "Rivulet/RivuletError.hpp"

namespace rivulet::detail {

// The caller cancelled the operation.
class Cancelled : public RivuletError {
 public:
  Cancelled() : RivuletError("The operation was cancelled.") {}
};

inline void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw Cancelled();
}

}  // namespace rivulet::detail
