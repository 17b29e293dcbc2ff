/*
 * Passes the public call straight on to the detail layer's buffer reuse.
 */
#include "platform/ml/ModelBuffers.hpp"

#include "platform/ml/detail/LargeBufferReuse.hpp"

namespace platform {

void keepModelBuffersInTheHeap() { detail::reuseLargeBuffers(); }

}  // namespace platform
