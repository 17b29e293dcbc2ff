// The failures of a streaming transfer that the transport itself does not report: the
// stall watchdog gave up on it, the body would have made the file longer than its bound, or
// it ended with neither a response nor an error. A hub
// client translates these into its own errors. Immutable; may be copied between threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Error.hpp"

namespace platform {

class TransferError : public Error {
 public:
  enum class Kind {
    stalled,     // fewer bytes than the minimum arrived in one stall window
    noResponse,  // the transfer ended without a response and without an error
    tooLong,     // the body would have taken the file past its bound (announced or received)
  };

  // `window` is the stall window in seconds.
  static TransferError stalled(double window);
  static TransferError noResponse();
  // `maxBytes` is the bound the file was held to.
  static TransferError tooLong(std::int64_t maxBytes);

  Kind kind() const noexcept { return kind_; }
  // The stall window in seconds; 0 for the other kinds.
  double window() const noexcept { return window_; }
  // The file's bound in bytes; 0 for the other kinds.
  std::int64_t maxBytes() const noexcept { return maxBytes_; }

 private:
  TransferError(Kind kind, const std::string& message, double window)
      : Error(message), kind_(kind), window_(window) {}

  Kind kind_;
  double window_;
  std::int64_t maxBytes_ = 0;
};

}  // namespace platform
