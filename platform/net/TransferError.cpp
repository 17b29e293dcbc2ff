#include "platform/net/TransferError.hpp"

namespace platform {

TransferError TransferError::stalled(double window) {
  return TransferError(Kind::stalled, "The transfer stalled for " + std::to_string(window) + " s.", window);
}

TransferError TransferError::noResponse() {
  return TransferError(Kind::noResponse, "The transfer ended without a response.", 0);
}

}  // namespace platform
