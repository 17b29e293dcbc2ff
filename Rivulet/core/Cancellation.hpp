// Where the package itself checks the caller's stop token: a requested stop ends the
// operation with the package's one cancellation error, which the hub's recovery rules
// recognise and which callers catch as CancellationError.
#pragma once

#include <stop_token>

#include "Rivulet/core/CancellationError.hpp"

namespace rivulet::detail {

inline void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

}  // namespace rivulet::detail
