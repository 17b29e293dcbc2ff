// The user's microphone choice, observable, persisted under the user-defaults key
// "microphone" (removed for the system default; a dictionary of "uniqueID" and "name" for
// a device). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/dictation/Observable.hpp"

namespace quedra {

class MicrophonePreference {
 public:
  using Stored = std::map<std::string, std::string>;
  using Reader = std::function<std::optional<Stored>()>;
  using Writer = std::function<void(const std::optional<Stored>&)>;

  // Reads the stored choice once; nothing is written while reading.
  MicrophonePreference(Reader read, Writer write);
  // Over the standard user defaults.
  static std::unique_ptr<MicrophonePreference> production();

  Observable<MicrophoneChoice> choice{MicrophoneChoice::systemDefault()};

  // Publishes and persists a choice that differs from the current one.
  void set(const MicrophoneChoice& newChoice);
  // Refreshes the chosen device's stored name from the connected devices.
  void noteConnected(const std::vector<InputDevice>& connected);

 private:
  Writer write_;
};

}  // namespace quedra
