/*
 * Asks the sound server for its capture sources on each call and maps them to input devices,
 * keeping nothing between calls. A server error is logged as a notice and becomes an empty answer,
 * so callers can't tell it from having no device.
 */
#include "Quedra/capture/SystemInputDevices.hpp"

#include "platform/audio/pulse/PulseError.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "platform/core/Log.hpp"

namespace quedra {
namespace {

void logUnanswered(const platform::pulse::PulseError& error) {
  platform::Logger("local.quedra.app", "capture")
      .notice(std::string("Input devices unknown: ") + error.what());
}

}  // namespace

std::vector<InputDevice> SystemInputDevices::connected() const {
  std::vector<InputDevice> devices;
  try {
    // The query finishes before the first device is added, so a failing query leaves the list
    // empty, not partial.
    for (auto& source : platform::pulse::captureSources()) {
      devices.push_back({std::move(source.name), std::move(source.description)});
    }
  } catch (const platform::pulse::PulseError& error) {
    logUnanswered(error);
  }
  return devices;
}

std::optional<InputDevice> SystemInputDevices::systemDefault() const {
  try {
    if (auto source = platform::pulse::defaultCaptureSource()) {
      return InputDevice{std::move(source->name), std::move(source->description)};
    }
  } catch (const platform::pulse::PulseError& error) {
    // Only an error is logged; a server that answers without a usable default gives nullopt
    // silently.
    logUnanswered(error);
  }
  return std::nullopt;
}

}  // namespace quedra
