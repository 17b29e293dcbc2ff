// Which microphone a dictation records from: the user's choice (kept in its preference),
// the devices connected now, and the note about a chosen device that was not used.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Quedra/capture/InputDevice.hpp"
#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/capture/MicrophoneFallback.hpp"
#include "Quedra/runtime/Observable.hpp"

namespace quedra {

class MicrophonePreference;
struct ControllerServices;

class MicrophoneSelection {
 public:
  // What the selection writes of its owner; every part must outlive this object. The
  // services' input devices are read at each step.
  struct Context {
    const ControllerServices& services;
    Observable<std::vector<InputDevice>>& connectedInputDevices;
    // Cleared when the user chooses again.
    Observable<std::optional<MicrophoneFallback>>& microphoneFallback;
  };

  MicrophoneSelection(Context context, std::unique_ptr<MicrophonePreference> preference);
  ~MicrophoneSelection();
  MicrophoneSelection(const MicrophoneSelection&) = delete;
  MicrophoneSelection& operator=(const MicrophoneSelection&) = delete;

  // Makes `choice` the stored one; choosing the current one again changes nothing.
  void choose(const MicrophoneChoice& choice);
  // Reads the connected devices again and tells the preference about them.
  void refreshInputDevices();
  MicrophonePreference& preference() const { return *preference_; }

 private:
  Context context_;
  std::unique_ptr<MicrophonePreference> preference_;
};

}  // namespace quedra
