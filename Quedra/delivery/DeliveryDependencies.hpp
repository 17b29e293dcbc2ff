// Every outside effect of transcript delivery, each replaceable, so that the self-test and
// the tests can script the clipboard, the target, the permission, the modifier wait and
// the keys sent while the decisions stay the production ones. A plain value; its
// operations are called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/delivery/PasteKeys.hpp"
#include "Quedra/delivery/PasteMemory.hpp"
#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/stores/DestinationApp.hpp"

namespace quedra {

class PasteboardWriting;

// One synthesized key event of the paste, with the key code and flags of PasteKeys: V
// (virtual key code 9) with the Command flag (0x100000, sent as Ctrl) in most windows.
struct KeyboardEvent {
  std::uint16_t keyCode = PasteKeys::kVKey;
  bool keyDown = true;
  std::uint64_t flags = PasteKeys::kCommandFlag;

  friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

struct DeliveryDependencies {
  std::function<std::optional<PasteTarget>()> targetResolver;
  std::shared_ptr<PasteboardWriting> pasteboard;
  // Whether this process may read other applications' focus and send them keys.
  std::function<bool()> permissionChecker;
  // When present, replaces the built-in modifier wait: calls its argument once with true
  // when the keys are released (the paste may go ahead).
  std::function<void(std::function<void(bool released)>)> modifiersChecker;
  // When present, receives the key events instead of the X server; every event counts as
  // sent.
  std::function<void(const KeyboardEvent& event, std::int32_t pid)> eventPoster;
  // The name people know the application of a process by.
  std::function<std::optional<std::string>(std::int32_t pid)> destinationName;
  std::function<bool()> quedraIsFrontmost;
  std::function<std::optional<DestinationApp>()> frontmostApp;
  // What the built-in wait reads: whether Shift, Ctrl, Alt or Super is held now.
  std::function<bool()> modifierKeysDown;
  // The keyboard focus from one paste to the next, for fields whose text cannot be read;
  // without it such a field gets no space before a dictation.
  PasteMemory::Focus focusBetweenPastes;

  // The desktop's: the frontmost window and the accessibility bus, the general clipboard
  // (a Qt application must exist when it is written), keys sent through XTest, the
  // X server's focus events.
  static DeliveryDependencies production();
};

}  // namespace quedra
