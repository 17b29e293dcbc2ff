// The stored microphone choice (one device, or whatever the system uses by default) and
// the options a picker offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/InputDevice.hpp"

namespace quedra {

class MicrophoneChoice {
 public:
  // The system default input.
  MicrophoneChoice() = default;
  static MicrophoneChoice systemDefault() { return {}; }
  static MicrophoneChoice device(InputDevice device) { return MicrophoneChoice(std::move(device)); }

  bool isSystemDefault() const { return !device_; }
  const std::optional<InputDevice>& chosenDevice() const { return device_; }
  // The device's unique id; nullopt for the system default.
  std::optional<std::string> uniqueID() const;
  // Same unique id (two system defaults match); names play no part.
  bool matches(const MicrophoneChoice& other) const { return uniqueID() == other.uniqueID(); }

  // Same case and, for devices, same unique id and name.
  friend bool operator==(const MicrophoneChoice&, const MicrophoneChoice&) = default;

  // One entry of a picker.
  struct Option;

  // "System default", one option per connected device in order, then the chosen device
  // marked " (not connected)" when it is missing.
  static std::vector<Option> options(const std::vector<InputDevice>& connected, const MicrophoneChoice& chosen);

 private:
  explicit MicrophoneChoice(InputDevice device) : device_(std::move(device)) {}
  std::optional<InputDevice> device_;
};

struct MicrophoneChoice::Option {
  MicrophoneChoice choice;
  std::string title;
  friend bool operator==(const Option&, const Option&) = default;
};

}  // namespace quedra
