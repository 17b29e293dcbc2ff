// Which microphone to record from: one particular device, remembered by unique id and
// last known name, or whatever input the system uses by default. A plain value.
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
  // The chosen device; nullopt for the system default.
  const std::optional<InputDevice>& chosenDevice() const { return device_; }
  // The device's unique id; nullopt for the system default.
  std::optional<std::string> uniqueID() const;

  // Same unique id, two system defaults included; names play no part.
  bool matches(const MicrophoneChoice& other) const { return uniqueID() == other.uniqueID(); }
  // Same case and, for devices, same unique id and same name.
  friend bool operator==(const MicrophoneChoice&, const MicrophoneChoice&) = default;

  // One entry of a microphone picker.
  struct Option;

  // "System default", then one option per connected device in the given order, then
  // the chosen device titled with " (not connected)" when none of them has its id, so
  // that the choice always shows as selected.
  static std::vector<Option> options(const std::vector<InputDevice>& connected,
                                     const MicrophoneChoice& chosen);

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
