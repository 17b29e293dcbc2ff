// The user's microphone choice, kept under the user-defaults key "microphone": removed
// for the system default, a dictionary of the texts "uniqueID" and "name" for a device.
// A stored value that is not such a dictionary, or has no unique id, reads as the
// system default and is left as it is until the user chooses again.
//
// Observable; thread-compatible (the main thread owns it).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "platform/core/Signal.hpp"

namespace platform {
class UserDefaults;
}

namespace quedra {

class MicrophonePreference {
 public:
  using Stored = std::map<std::string, std::string>;
  // Returns the stored dictionary, nullopt when there is none (or it holds non-texts).
  using Reader = std::function<std::optional<Stored>()>;
  // Stores the dictionary, or removes it for nullopt.
  using Writer = std::function<void(const std::optional<Stored>&)>;

  // Reads the stored choice once; nothing is written while reading.
  MicrophonePreference(Reader read, Writer write);
  // Over the key "microphone" of `defaults`, which must outlive the preference.
  static std::unique_ptr<MicrophonePreference> over(platform::UserDefaults& defaults);
  // Over the standard user defaults.
  static std::unique_ptr<MicrophonePreference> production();

  const MicrophoneChoice& choice() const { return choice_; }

  // Calls `observer` with every new choice; returns an id for `unsubscribe`.
  int subscribe(std::function<void(const MicrophoneChoice&)> observer) {
    return changed_.connect(std::move(observer));
  }
  void unsubscribe(int id) { changed_.disconnect(id); }

  // A choice that differs from the current one (case, unique id or name) is stored, then
  // published; an equal one changes nothing. Taken by value: the caller's choice may sit in
  // a list that an observer rebuilds.
  void set(MicrophoneChoice choice);
  // When the chosen device is connected under another name, takes that name (and
  // stores it). A missing device keeps its id and name.
  void noteConnected(const std::vector<InputDevice>& connected);

 private:
  Writer write_;
  MicrophoneChoice choice_;
  platform::Signal<MicrophoneChoice> changed_;
};

}  // namespace quedra
