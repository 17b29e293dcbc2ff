/*
 * Builds the menu once and afterwards edits its items in place. The action strings double as
 * identifiers: `build` assigns them and `refresh` finds the items by them, so the two must agree.
 * Both menus share one update handler, and `menuNeedsUpdate` tells them apart by whether the menu
 * has a parent. The menu is shared and may outlive the builder, so handlers check a weak reference
 * to `lifetime_` before using `this`.
 */
#include "Quedra/controller/StatusMenuBuilder.hpp"

#include <any>
#include <vector>

#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/system/Updater.hpp"

namespace quedra {
namespace {

// The problem line has no action to be recognised by, so `refresh` looks for this tag together
// with an empty action.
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

StatusMenuBuilder::StatusMenuBuilder(Context context) : context_(std::move(context)) {}

StatusMenuBuilder::~StatusMenuBuilder() = default;

std::shared_ptr<Menu> StatusMenuBuilder::build() {
  auto menu = std::make_shared<Menu>();
  menu->autoenablesItems = false;
  const bool canPaste = context_.newestTranscript().has_value() && context_.phase() == ControllerPhase::idle;
  const Actions& actions = context_.actions;
  // The handler holds its own copy of the action and drops the MenuItem argument, which these
  // actions do not need.
  auto act = [this](const std::function<void()>& action) {
    return weakly([action](MenuItem&) { action(); });
  };
  // This title and the problem line's stay blank until the `refresh` at the end of `build`.
  menu->add(makeItem("", "toggle", act(actions.toggle), true));
  menu->add(makeItem("", "", {}, false, kProblemLineTag));
  menu->add(makeItem("Choose another shortcut\u2026", "chooseAnotherShortcut",
                     act(actions.chooseAnotherShortcut), true));
  menu->add(
      makeItem("Paste Last Transcript", "pasteLastTranscript", act(actions.pasteLastTranscript), canPaste));
  menu->add(makeItem("Open Quedra", "showSettings", act(actions.showSettings), true));
  // `refresh` only retitles an existing item, so an updater that appears after this call adds no
  // entry to this menu.
  if (context_.services.updater)
    menu->add(makeItem("Check for Updates\u2026", "checkForUpdates", act(actions.checkForUpdates), true));
  menu->add(makeItem("Quit", "quit", act(actions.quit), true));

  auto microphoneItem = makeItem("Microphone", "", {}, true);
  auto submenu = std::make_shared<Menu>("Microphone");
  submenu->autoenablesItems = false;
  submenu->needsUpdate = [alive = std::weak_ptr<bool>(lifetime_), this](Menu& opened) {
    if (alive.lock()) menuNeedsUpdate(opened);
  };
  menu->attachSubmenu(*microphoneItem, submenu);
  // The position is looked up rather than fixed, which puts Microphone right after Paste Last
  // however many items come before; if that item were not found, it would go to the end.
  const auto paste = menu->indexOf(menu->item("pasteLastTranscript"));
  menu->insert(microphoneItem, paste ? *paste + 1 : menu->items().size());

  menu->needsUpdate = submenu->needsUpdate;
  // Only the main menu is filled in here; the Microphone submenu stays empty until its first
  // update.
  refresh(*menu);
  return menu;
}

MenuItem::Handler StatusMenuBuilder::weakly(std::function<void(MenuItem&)> action) {
  // The weak reference does not keep the builder's token alive, so once the builder is destroyed
  // the lock fails and choosing the item does nothing.
  return [alive = std::weak_ptr<bool>(lifetime_), action = std::move(action)](MenuItem& item) {
    if (alive.lock()) action(item);
  };
}

void StatusMenuBuilder::refresh(Menu& menu) {
  const auto& problem = context_.shortcutProblem();
  const auto& updater = context_.services.updater;
  for (const auto& item : menu.items()) {
    if (item->action == "toggle") {
      // A problem with `kept` set leaves this title without "unavailable", yet the problem line
      // and "Choose another shortcut…" still show.
      const bool unavailable = problem && !problem->kept;
      item->title = "Start / stop dictation \u00B7 " + context_.shortcut().displayLabel() +
                    (unavailable ? " unavailable" : "");
    } else if (item->action == "chooseAnotherShortcut") {
      item->hidden = !problem;
    } else if (item->action == "pasteLastTranscript") {
      item->enabled = context_.newestTranscript().has_value() && context_.phase() == ControllerPhase::idle;
    } else if (item->action == "checkForUpdates") {
      // The updater may be null here even if the item was listed, in which case the title falls
      // back to the plain wording.
      const auto pending = updater ? updater->pendingUpdateVersion() : std::nullopt;
      item->title = pending ? "Update to Quedra " + *pending + "\u2026" : "Check for Updates\u2026";
    } else if (item->action.empty() && item->tag == kProblemLineTag) {
      item->enabled = false;
      item->hidden = !problem;
      item->title = problem ? problem->message() : "";
    }
  }
}

void StatusMenuBuilder::rebuildMicrophoneMenu(Menu& menu) {
  menu.removeAll();
  const auto& inputDevices = context_.services.inputDevices;
  // Without a device service the list is empty, but the options are still worked out from the
  // current choice.
  const auto connected = inputDevices ? inputDevices->connected() : std::vector<InputDevice>{};
  MicrophonePreference& preference = context_.microphoneChoice;
  preference.noteConnected(connected);
  // Read after `noteConnected`, so any change that call makes to the preference already shows in
  // this listing.
  const MicrophoneChoice chosen = preference.choice();
  for (const auto& option : MicrophoneChoice::options(connected, chosen)) {
    auto item = makeItem(option.title, "microphoneItemChosen",
                         weakly([this](MenuItem& chosenItem) { microphoneItemChosen(chosenItem); }), true);
    // `microphoneItemChosen` casts this back to MicrophoneChoice by exact type; storing another
    // type here would make the choice silently do nothing.
    item->representedObject = option.choice;
    item->checked = option.choice.uniqueID() == chosen.uniqueID();
    menu.add(item);
  }
}

void StatusMenuBuilder::menuNeedsUpdate(Menu& menu) {
  if (menu.supermenu())
    rebuildMicrophoneMenu(menu);
  else
    refresh(menu);
}

void StatusMenuBuilder::microphoneItemChosen(MenuItem& item) {
  // The pointer form of any_cast returns null for an empty or differently typed value instead of
  // throwing.
  if (const auto* choice = std::any_cast<MicrophoneChoice>(&item.representedObject))
    context_.actions.chooseMicrophone(*choice);
}

}  // namespace quedra
