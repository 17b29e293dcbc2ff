// Thrown by work that stopped because its task was cancelled: the platform's one type, so
// that a cancellation raised by a package below is caught here as the same error.
#pragma once

#include "Quedra/core/Error.hpp"
#include "platform/core/CancellationError.hpp"

namespace quedra {

using CancellationError = platform::CancellationError;

}  // namespace quedra
