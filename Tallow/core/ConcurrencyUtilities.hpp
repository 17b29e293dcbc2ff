// The number of processors the process may use, read afresh at every call. Stateless;
// thread-safe.
#pragma once

namespace tallow::ConcurrencyUtilities {

int activeProcessorCount();

}  // namespace tallow::ConcurrencyUtilities
