// An audio input device: its stable unique id and its display name.
#pragma once

#include <string>

namespace quedra {

struct InputDevice {
  std::string uniqueID;
  std::string name;
  friend bool operator==(const InputDevice&, const InputDevice&) = default;
};

}  // namespace quedra
