/*
 * Builds the picker's entries from the connected devices and the current choice, and gives the id
 * that matches compares.
 */
#include "Quedra/capture/MicrophoneChoice.hpp"

#include <algorithm>

namespace quedra {

std::optional<std::string> MicrophoneChoice::uniqueID() const {
  if (!device_) return std::nullopt;
  return device_->uniqueID;
}

std::vector<MicrophoneChoice::Option> MicrophoneChoice::options(const std::vector<InputDevice>& connected,
                                                                const MicrophoneChoice& chosen) {
  std::vector<Option> options{{systemDefault(), "System default"}};
  for (const auto& device : connected) options.push_back({MicrophoneChoice::device(device), device.name});
  // Only the id is compared: a chosen device that is connected under a new name is listed once,
  // with its current name.
  if (const auto& missing = chosen.chosenDevice()) {
    const bool isConnected = std::any_of(connected.begin(), connected.end(), [&](const InputDevice& device) {
      return device.uniqueID == missing->uniqueID;
    });
    if (!isConnected) options.push_back({chosen, missing->name + " (not connected)"});
  }
  return options;
}

}  // namespace quedra
