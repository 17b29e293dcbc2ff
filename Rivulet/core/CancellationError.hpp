// The caller's cancellation as the speech package names it: the platform's one type, so
// that a stop noticed in platform code and one noticed here are caught alike.
#pragma once

#include "Rivulet/core/Error.hpp"
#include "platform/core/CancellationError.hpp"

namespace rivulet {

using CancellationError = platform::CancellationError;

}  // namespace rivulet
