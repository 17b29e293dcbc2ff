// The global shortcut and, during a dictation, the Escape key, grabbed from every
// application. Pressed and released events arrive on the grabber's thread and reach the
// three callbacks on the main thread, in the order they arrived:
//   shortcut pressed -> onPress, shortcut released -> onRelease, Escape pressed -> onCancel
// (releasing Escape calls nothing).
//
// Main thread only, apart from the grabber's events. A queued event keeps the hot key's
// dispatch state alive until it has run; after teardown queued events call nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Quedra/shortcuts/ShortcutRegistrar.hpp"
#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {

class MainLoop;

class HotKey final : public ShortcutRegistrar {
 public:
  // Installs the event handler on `grabber`; nothing is grabbed yet.
  explicit HotKey(std::shared_ptr<platform::desktop::KeyGrabber> grabber);
  // Gives back Escape, then the shortcut, removes the handler and drops the callbacks.
  ~HotKey() override;
  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;

  // Where events are delivered; until one is given they are dropped.
  void useMainLoop(std::shared_ptr<MainLoop> loop);

  // Grabs the new combination first and only then gives the previous one back, so a
  // failed change leaves the working shortcut in force. Throws HotKeyError: kExists when
  // another client or another registration of this process holds the combination,
  // kInvalid when it cannot be grabbed at all. Registering the combination already held
  // keeps it.
  void registerShortcut(const Shortcut& shortcut) override;

  // true grabs Escape, with whatever modifiers are held, unless it is grabbed already;
  // false gives it back.
  // A failed grab is silent: Escape then does not cancel.
  void setCancellationEnabled(bool enabled);
  bool cancellationEnabled() const;

  std::function<void()> onCancel;
  std::function<void()> onPress;
  std::function<void()> onRelease;

 private:
  struct Dispatch;
  void deliver(int token, bool pressed);

  std::shared_ptr<platform::desktop::KeyGrabber> grabber_;
  std::shared_ptr<Dispatch> dispatch_;
  std::optional<platform::desktop::KeyCombination> shortcutCombination_;
};

}  // namespace quedra
