// The status item, which shows the phase, and the microphone choice its menu offers; the
// menu itself is built and kept up to date by StatusMenuBuilder.
#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/menus/Menu.hpp"

namespace quedra {

// Maps the phase to the status item's image and title, and forwards menu events to menuBuilder_.
// Control also runs the other way: makeMenuBuilder gives the builder callbacks into this
// controller, chooseMicrophone among them. The forwarding methods dereference menuBuilder_
// unchecked, so it must be set before a menu is asked for.
void Controller::updateStatusItem() {
  if (!statusItem_) return;
  statusItem_->setImage(phase() == Phase::recording ? StatusImage::listening : StatusImage::idle);
  statusItem_->setTitle(phase() == Phase::transcribing ? " \u2026" : "");
}

std::shared_ptr<Menu> Controller::makeMenu() { return menuBuilder_->build(); }

void Controller::refreshMenuDerivedState(Menu& menu) { menuBuilder_->refresh(menu); }

void Controller::rebuildMicrophoneMenu(Menu& menu) { menuBuilder_->rebuildMicrophoneMenu(menu); }

void Controller::menuNeedsUpdate(Menu& menu) { menuBuilder_->menuNeedsUpdate(menu); }

void Controller::microphoneItemChosen(MenuItem& item) { menuBuilder_->microphoneItemChosen(item); }

void Controller::chooseMicrophone(const MicrophoneChoice& choice) {
  // Picking the current microphone again changes nothing, so a fallback note already showing
  // stays.
  if (choice.matches(microphoneChoice_->choice())) return;
  microphoneChoice_->set(choice);
  // The note was about the previous choice and would mislead beside the new one.
  microphoneFallback.set(std::nullopt);
}

void Controller::refreshInputDevices() {
  // Without a device source the list becomes empty rather than keeping old entries.
  connectedInputDevices.set(inputDevices ? inputDevices->connected() : std::vector<InputDevice>{});
  // Reads the list stored just above, so the order matters.
  microphoneChoice_->noteConnected(connectedInputDevices());
}

std::unique_ptr<StatusMenuBuilder> Controller::makeMenuBuilder() {
  StatusMenuBuilder::Actions actions;
  // The actions capture a bare this, so the builder must not call them once the controller is
  // gone.
  actions.toggle = [this] { toggle(); };
  actions.chooseAnotherShortcut = [this] { chooseAnotherShortcut(); };
  actions.pasteLastTranscript = [this] { pasteLastTranscript(); };
  actions.showSettings = [this] { showSettings(); };
  actions.checkForUpdates = [this] { checkForUpdates(); };
  actions.quit = [this] { quit(); };
  actions.chooseMicrophone = [this](const MicrophoneChoice& choice) { chooseMicrophone(choice); };
  return std::make_unique<StatusMenuBuilder>(
      StatusMenuBuilder::Context{*this, phase, shortcut, shortcutProblem, *microphoneChoice_,
                                 [this] { return newestTranscript(); }, std::move(actions)});
}

}  // namespace quedra
