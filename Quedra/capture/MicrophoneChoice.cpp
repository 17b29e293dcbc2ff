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
  if (const auto& device = chosen.chosenDevice()) {
    const bool present = std::any_of(connected.begin(), connected.end(),
                                     [&](const InputDevice& d) { return d.uniqueID == device->uniqueID; });
    if (!present) options.push_back({chosen, device->name + " (not connected)"});
  }
  return options;
}

}  // namespace quedra
