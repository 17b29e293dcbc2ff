// The input devices of this computer as the sound server lists them: every capture
// source that is not the monitor of an output. A device's unique id is the server's
// persistent source name, its name the source's description. Stateless; thread-safe.
#pragma once

#include "Quedra/capture/InputDevices.hpp"

namespace quedra {

class SystemInputDevices : public InputDevices {
 public:
  // In the server's order; empty when no server answers.
  std::vector<InputDevice> connected() const override;
  // The server's default source; nullopt when there is none, it is a monitor, or no
  // server answers.
  std::optional<InputDevice> systemDefault() const override;
};

}  // namespace quedra
