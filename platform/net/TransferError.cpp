/*
 * Builds each kind of transfer failure together with its finished message.
 */
#include "platform/net/TransferError.hpp"

namespace platform {

TransferError TransferError::stalled(double window) {
  return TransferError(Kind::stalled, "The transfer stalled for " + std::to_string(window) + " s.", window);
}

TransferError TransferError::noResponse() {
  return TransferError(Kind::noResponse, "The transfer ended without a response.", 0);
}

TransferError TransferError::tooLong(std::int64_t maxBytes) {
  TransferError error(Kind::tooLong,
                      "The server sent more than the file's " + std::to_string(maxBytes) + " bytes.", 0);
  // The constructor takes no bound and leaves it 0, so only this kind sets it afterwards.
  error.maxBytes_ = maxBytes;
  return error;
}

}  // namespace platform
