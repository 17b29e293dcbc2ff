// The global shortcut: the hot key whose press, release and Escape drive the dictation
// cycle, the shortcut's registration at launch, changing it from the Settings page, and
// sending the user to Settings to choose another one. Hot-key events that arrive once
// this object is gone do nothing.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/shortcuts/ShortcutProblem.hpp"

namespace quedra {

class DictationCycle;
class HotKey;
class NavigationStore;
class ShortcutRegistrar;
class TranscriptionEngine;
class WindowPresenter;
struct ControllerServices;

class GlobalShortcut {
 public:
  // What the shortcut reads and writes of its owner; every part must outlive this object.
  // The services (the registrar, where the shortcut is saved, the main loop) are read at
  // each step; the registrar is set to the hot key when none is assigned.
  struct Context {
    ControllerServices& services;
    Observable<Shortcut>& shortcut;
    // Why the shortcut (or the one asked for) is not registered; nullopt when it works.
    Observable<std::optional<ShortcutProblem>>& shortcutProblem;
    // True while the Settings page captures a new shortcut.
    Observable<bool>& capturingShortcut;
    Observable<std::string>& status;
    // The engine of the loaded model; a ready status is shown only with one.
    const std::shared_ptr<TranscriptionEngine>& engine;
    NavigationStore& navigation;
    WindowPresenter& windows;
    // Receives the hot key's press, release and Escape.
    DictationCycle& dictation;
  };

  explicit GlobalShortcut(Context context);
  ~GlobalShortcut();
  GlobalShortcut(const GlobalShortcut&) = delete;
  GlobalShortcut& operator=(const GlobalShortcut&) = delete;

  // Makes `hotKey` the shortcut's hot key and connects its callbacks (the controller
  // installs one over the X server; tests install one over a scripted grabber).
  void installHotKey(std::shared_ptr<HotKey> hotKey);
  HotKey& hotKey() const { return *hotKey_; }
  // Registers the stored shortcut; a failure is shown and the stored value kept.
  void registerAtLaunch();
  // Registers, stores and shows `shortcut`; on failure the previous one stays in use.
  void set(const Shortcut& shortcut);
  // Opens the Settings page capturing a new shortcut.
  void chooseAnother();

 private:
  ShortcutRegistrar& registrar();
  // Runs `work` unless this object has been destroyed meanwhile.
  std::function<void()> weakly(std::function<void()> work);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::shared_ptr<HotKey> hotKey_;
};

}  // namespace quedra
