// The list of connected audio inputs and the system's default one. Implementations are
// thread-safe.
#pragma once

#include <optional>
#include <vector>

#include "Quedra/capture/InputDevice.hpp"

namespace quedra {

class InputDevices {
 public:
  virtual ~InputDevices() = default;
  // Connected inputs, distinct unique ids, in the system's order.
  virtual std::vector<InputDevice> connected() const = 0;
  virtual std::optional<InputDevice> systemDefault() const = 0;
};

}  // namespace quedra
