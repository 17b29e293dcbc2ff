// One input device of the machine: a capture source of the sound server. A plain value;
// thread-compatible.
#pragma once

#include <cstddef>
#include <string>

namespace susurra {

struct AudioDevice {
  // The server's persistent source name: what capture is given to record from.
  std::string id;
  // The name shown to people; empty when the server gives none.
  std::string name;

  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

}  // namespace susurra

template <>
struct std::hash<susurra::AudioDevice> {
  std::size_t operator()(const susurra::AudioDevice& device) const noexcept {
    const std::size_t first = std::hash<std::string>{}(device.id);
    return first ^
           (std::hash<std::string>{}(device.name) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};
