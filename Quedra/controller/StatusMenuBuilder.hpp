// The status item's menu as a model without widgets: built once (the dictation item, the
// shortcut problem line, Paste Last, the Microphone submenu, the window, updates and
// quitting), then brought up to date from the controller's state each time it opens; the
// Microphone submenu is rebuilt from the connected devices each time it opens. Handlers
// of items that outlive this object do nothing.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/shortcuts/ShortcutProblem.hpp"

namespace quedra {

class Menu;
class MicrophonePreference;
struct ControllerServices;
struct MenuItem;

class StatusMenuBuilder {
 public:
  // What the menu's items do when chosen.
  struct Actions {
    std::function<void()> toggle;
    std::function<void()> chooseAnotherShortcut;
    std::function<void()> pasteLastTranscript;
    std::function<void()> showSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    std::function<void(const MicrophoneChoice&)> chooseMicrophone;
  };

  // What the menu reads of its owner; every part must outlive this object. The services
  // (the input devices and the updater) are read at each step.
  struct Context {
    const ControllerServices& services;
    const Observable<ControllerPhase>& phase;
    const Observable<Shortcut>& shortcut;
    const Observable<std::optional<ShortcutProblem>>& shortcutProblem;
    MicrophonePreference& microphoneChoice;
    // Text of the newest history entry, if any.
    std::function<std::optional<std::string>()> newestTranscript;
    Actions actions;
  };

  explicit StatusMenuBuilder(Context context);
  ~StatusMenuBuilder();
  StatusMenuBuilder(const StatusMenuBuilder&) = delete;
  StatusMenuBuilder& operator=(const StatusMenuBuilder&) = delete;

  // A new menu, already brought up to date. "Check for Updates…" is listed only when an
  // updater is present at this call.
  std::shared_ptr<Menu> build();
  // Brings the titles, enabled and hidden flags of the main menu's items up to date.
  void refresh(Menu& menu);
  // Lists the microphone options for the connected devices, the chosen one checked.
  void rebuildMicrophoneMenu(Menu& menu);
  // Called as `menu` opens: the submenu is rebuilt, the main menu refreshed.
  void menuNeedsUpdate(Menu& menu);
  // Chooses the microphone the item represents; an item without one changes nothing.
  void microphoneItemChosen(MenuItem& item);

 private:
  // `action` run on choosing, unless this object is gone by then.
  std::function<void(MenuItem&)> weakly(std::function<void(MenuItem&)> action);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace quedra
