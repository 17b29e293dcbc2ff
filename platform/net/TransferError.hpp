// The failures of a streaming transfer that the transport itself does not report: the
// stall watchdog gave up on it, or it ended with neither a response nor an error. A hub
// client translates these into its own errors. Immutable; may be copied between threads.
#pragma once

#include <string>

#include "platform/core/Error.hpp"

namespace platform {

class TransferError : public Error {
 public:
  enum class Kind {
    stalled,     // fewer bytes than the minimum arrived in one stall window
    noResponse,  // the transfer ended without a response and without an error
  };

  // `window` is the stall window in seconds.
  static TransferError stalled(double window);
  static TransferError noResponse();

  Kind kind() const noexcept { return kind_; }
  // The stall window in seconds; 0 for noResponse.
  double window() const noexcept { return window_; }

 private:
  TransferError(Kind kind, const std::string& message, double window)
      : Error(message), kind_(kind), window_(window) {}

  Kind kind_;
  double window_;
};

}  // namespace platform
