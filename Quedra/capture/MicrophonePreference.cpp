/*
 * Keeps the chosen microphone in memory and mirrors it to a store through two functions, either of
 * which may be empty. The constructor reads the store once; after that, changes go through set,
 * which updates choice_, writes, then emits changed_. over binds the two functions to one
 * UserDefaults key, and noteConnected feeds a device's new name back through set.
 */
#include "Quedra/capture/MicrophonePreference.hpp"

#include "platform/core/UserDefaults.hpp"

namespace quedra {
namespace {

constexpr const char* kKey = "microphone";
constexpr const char* kUniqueID = "uniqueID";
constexpr const char* kName = "name";

// Without a non-empty id the result is the system default. A missing name is replaced by the id,
// so a stored id "a1" alone gives a device named "a1".
MicrophoneChoice decode(const std::optional<MicrophonePreference::Stored>& stored) {
  if (!stored) return MicrophoneChoice::systemDefault();
  const auto id = stored->find(kUniqueID);
  if (id == stored->end() || id->second.empty()) return MicrophoneChoice::systemDefault();
  const auto name = stored->find(kName);
  return MicrophoneChoice::device({id->second, name != stored->end() ? name->second : id->second});
}

}  // namespace

MicrophonePreference::MicrophonePreference(Reader read, Writer write)
    : write_(std::move(write)), choice_(decode(read ? read() : std::nullopt)) {}

// Both lambdas hold defaults by reference, so it must outlive the returned object.
std::unique_ptr<MicrophonePreference> MicrophonePreference::over(platform::UserDefaults& defaults) {
  auto read = [&defaults]() -> std::optional<Stored> {
    const auto dictionary = defaults.dictionary(kKey);
    if (!dictionary) return std::nullopt;
    Stored stored;
    for (const auto& [key, value] : *dictionary) {
      const auto* text = value.get<std::string>();
      if (!text) return std::nullopt;  // only a dictionary of texts counts
      stored.emplace(key, *text);
    }
    return stored;
  };
  auto write = [&defaults](const std::optional<Stored>& stored) {
    if (!stored) {
      defaults.remove(kKey);
      return;
    }
    platform::DefaultsDictionary dictionary;
    for (const auto& [key, value] : *stored) dictionary.emplace(key, platform::DefaultsValue(value));
    defaults.set(kKey, std::move(dictionary));
  };
  return std::make_unique<MicrophonePreference>(std::move(read), std::move(write));
}

std::unique_ptr<MicrophonePreference> MicrophonePreference::production() {
  return over(platform::UserDefaults::standard());
}

void MicrophonePreference::set(MicrophoneChoice choice) {
  // Equality includes the name, so a mere rename is still stored and emitted.
  if (choice == choice_) return;
  choice_ = choice;
  // Stored before observers hear of it: one may choose again (then its write comes last),
  // and callers hand in choices that live in lists an observer rebuilds.
  if (write_) {
    if (const auto& device = choice.chosenDevice()) {
      write_(Stored{{kUniqueID, device->uniqueID}, {kName, device->name}});
    } else {
      write_(std::nullopt);
    }
  }
  changed_.emit(choice);
}

void MicrophonePreference::noteConnected(const std::vector<InputDevice>& connected) {
  const auto& chosen = choice_.chosenDevice();
  if (!chosen) return;
  for (const auto& device : connected) {
    if (device.uniqueID != chosen->uniqueID) continue;
    if (device.name != chosen->name) set(MicrophoneChoice::device(device));
    // chosen refers into choice_, which set has replaced, so it must not be used after that call.
    return;
  }
}

}  // namespace quedra
