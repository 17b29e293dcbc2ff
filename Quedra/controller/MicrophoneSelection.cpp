/*
 * Keeps the stored microphone choice and the published device list in step: a changed choice also
 * drops the fallback note, and a refresh hands the preference the very list it has just published.
 */
#include "Quedra/controller/MicrophoneSelection.hpp"

#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/ControllerServices.hpp"

namespace quedra {

MicrophoneSelection::MicrophoneSelection(Context context, std::unique_ptr<MicrophonePreference> preference)
    : context_(context), preference_(std::move(preference)) {}

MicrophoneSelection::~MicrophoneSelection() = default;

void MicrophoneSelection::choose(const MicrophoneChoice& choice) {
  if (choice.matches(preference_->choice())) return;
  preference_->set(choice);
  context_.microphoneFallback.set(std::nullopt);
}

void MicrophoneSelection::refreshInputDevices() {
  const auto& devices = context_.services.inputDevices;
  // Without a device source the list becomes empty instead of keeping earlier entries.
  context_.connectedInputDevices.set(devices ? devices->connected() : std::vector<InputDevice>{});
  preference_->noteConnected(context_.connectedInputDevices());
}

}  // namespace quedra
