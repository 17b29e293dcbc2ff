// The status item and its menu: what the item shows in each phase, and the menu that is
// built once and brought up to date every time it opens.
#include <any>

#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/system/Updater.hpp"

namespace quedra {
namespace {

constexpr int kProblemLineTag = 2;

std::shared_ptr<MenuItem> makeItem(std::string title, std::string action, MenuItem::Handler handler,
                                   bool enabled, int tag = 0) {
  auto item = std::make_shared<MenuItem>();
  item->title = std::move(title);
  item->action = std::move(action);
  item->handler = std::move(handler);
  item->enabled = enabled;
  item->tag = tag;
  return item;
}

}  // namespace

void Controller::updateStatusItem() {
  if (!statusItem_) return;
  statusItem_->setImage(phase() == Phase::recording ? StatusImage::listening : StatusImage::idle);
  statusItem_->setTitle(phase() == Phase::transcribing ? " \u2026" : "");
}

std::shared_ptr<Menu> Controller::makeMenu() {
  auto menu = std::make_shared<Menu>();
  menu->autoenablesItems = false;
  const bool canPaste = newestTranscript().has_value() && phase() == Phase::idle;
  auto act = [this](void (Controller::*action)()) {
    return weaklyHandler([action](Controller& controller, MenuItem&) { (controller.*action)(); });
  };
  menu->add(makeItem("", "toggle", act(&Controller::toggle), true));
  menu->add(makeItem("", "", {}, false, kProblemLineTag));
  menu->add(makeItem("Choose another shortcut\u2026", "chooseAnotherShortcut",
                     act(&Controller::chooseAnotherShortcut), true));
  menu->add(makeItem("Paste Last Transcript", "pasteLastTranscript", act(&Controller::pasteLastTranscript),
                     canPaste));
  menu->add(makeItem("Open Quedra", "showSettings", act(&Controller::showSettings), true));
  if (updater)
    menu->add(
        makeItem("Check for Updates\u2026", "checkForUpdates", act(&Controller::checkForUpdates), true));
  menu->add(makeItem("Quit Quedra", "quit", act(&Controller::quit), true));

  auto microphoneItem = makeItem("Microphone", "", {}, true);
  auto submenu = std::make_shared<Menu>("Microphone");
  submenu->autoenablesItems = false;
  submenu->needsUpdate = [alive = std::weak_ptr<bool>(lifetime_), this](Menu& opened) {
    if (alive.lock()) menuNeedsUpdate(opened);
  };
  menu->attachSubmenu(*microphoneItem, submenu);
  const auto paste = menu->indexOf(menu->item("pasteLastTranscript"));
  menu->insert(microphoneItem, paste ? *paste + 1 : menu->items().size());

  menu->needsUpdate = submenu->needsUpdate;
  refreshMenuDerivedState(*menu);
  return menu;
}

MenuItem::Handler Controller::weaklyHandler(std::function<void(Controller&, MenuItem&)> handler) {
  return [alive = std::weak_ptr<bool>(lifetime_), this, handler = std::move(handler)](MenuItem& item) {
    if (alive.lock()) handler(*this, item);
  };
}

void Controller::refreshMenuDerivedState(Menu& menu) {
  const auto& problem = shortcutProblem();
  for (const auto& item : menu.items()) {
    if (item->action == "toggle") {
      const bool unavailable = problem && !problem->kept;
      item->title =
          "Start / stop dictation \u00B7 " + shortcut().displayLabel() + (unavailable ? " unavailable" : "");
    } else if (item->action == "chooseAnotherShortcut") {
      item->hidden = !problem;
    } else if (item->action == "pasteLastTranscript") {
      item->enabled = newestTranscript().has_value() && phase() == Phase::idle;
    } else if (item->action == "checkForUpdates") {
      const auto pending = updater ? updater->pendingUpdateVersion() : std::nullopt;
      item->title = pending ? "Update to Quedra " + *pending + "\u2026" : "Check for Updates\u2026";
    } else if (item->action.empty() && item->tag == kProblemLineTag) {
      item->enabled = false;
      item->hidden = !problem;
      item->title = problem ? problem->message() : "";
    }
  }
}

void Controller::rebuildMicrophoneMenu(Menu& menu) {
  menu.removeAll();
  const auto connected = inputDevices ? inputDevices->connected() : std::vector<InputDevice>{};
  microphoneChoice_->noteConnected(connected);
  const MicrophoneChoice chosen = microphoneChoice_->choice();
  for (const auto& option : MicrophoneChoice::options(connected, chosen)) {
    auto item = makeItem(option.title, "microphoneItemChosen",
                         weaklyHandler([](Controller& controller, MenuItem& chosenItem) {
                           controller.microphoneItemChosen(chosenItem);
                         }),
                         true);
    item->representedObject = option.choice;
    item->checked = option.choice.uniqueID() == chosen.uniqueID();
    menu.add(item);
  }
}

void Controller::menuNeedsUpdate(Menu& menu) {
  if (menu.supermenu())
    rebuildMicrophoneMenu(menu);
  else
    refreshMenuDerivedState(menu);
}

void Controller::microphoneItemChosen(MenuItem& item) {
  if (const auto* choice = std::any_cast<MicrophoneChoice>(&item.representedObject))
    chooseMicrophone(*choice);
}

void Controller::chooseMicrophone(const MicrophoneChoice& choice) {
  if (choice.matches(microphoneChoice_->choice())) return;
  microphoneChoice_->set(choice);
  microphoneFallback.set(std::nullopt);
}

void Controller::refreshInputDevices() {
  connectedInputDevices.set(inputDevices ? inputDevices->connected() : std::vector<InputDevice>{});
  microphoneChoice_->noteConnected(connectedInputDevices());
}

}  // namespace quedra
