#include "Quedra/capture/MicrophonePreference.hpp"

#include "platform/core/UserDefaults.hpp"

namespace quedra {
namespace {

constexpr const char* kKey = "microphone";

MicrophoneChoice decode(const std::optional<MicrophonePreference::Stored>& stored) {
  if (!stored || stored->empty()) return MicrophoneChoice::systemDefault();
  const auto id = stored->find("uniqueID");
  if (id == stored->end() || id->second.empty()) return MicrophoneChoice::systemDefault();
  const auto name = stored->find("name");
  return MicrophoneChoice::device({id->second, name != stored->end() ? name->second : id->second});
}

}  // namespace

MicrophonePreference::MicrophonePreference(Reader read, Writer write) : write_(std::move(write)) {
  choice.set(decode(read ? read() : std::nullopt));
}

std::unique_ptr<MicrophonePreference> MicrophonePreference::production() {
  auto read = []() -> std::optional<Stored> {
    const auto dictionary = platform::UserDefaults::standard().dictionary(kKey);
    if (!dictionary) return std::nullopt;
    Stored stored;
    for (const auto& [key, value] : *dictionary) {
      const auto* text = value.get<std::string>();
      if (!text) return std::nullopt;  // kept only when every value is text
      stored[key] = *text;
    }
    return stored;
  };
  auto write = [](const std::optional<Stored>& stored) {
    auto& defaults = platform::UserDefaults::standard();
    if (!stored) {
      defaults.remove(kKey);
      return;
    }
    platform::DefaultsDictionary dictionary;
    for (const auto& [key, value] : *stored) dictionary.emplace(key, platform::DefaultsValue(value));
    defaults.set(kKey, std::move(dictionary));
  };
  return std::make_unique<MicrophonePreference>(read, write);
}

void MicrophonePreference::set(const MicrophoneChoice& newChoice) {
  if (newChoice == choice.get()) return;
  choice.set(newChoice);
  if (!write_) return;
  if (const auto& device = newChoice.chosenDevice())
    write_(Stored{{"uniqueID", device->uniqueID}, {"name", device->name}});
  else
    write_(std::nullopt);
}

void MicrophonePreference::noteConnected(const std::vector<InputDevice>& connected) {
  const auto& chosen = choice.get().chosenDevice();
  if (!chosen) return;
  for (const auto& device : connected) {
    if (device.uniqueID != chosen->uniqueID) continue;
    if (device.name != chosen->name) set(MicrophoneChoice::device(device));
    return;
  }
}

}  // namespace quedra
