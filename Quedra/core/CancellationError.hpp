// Thrown by work that stopped because its task was cancelled.
#pragma once

#include "Quedra/core/Error.hpp"

namespace quedra {

class CancellationError : public Error {
 public:
  CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace quedra
