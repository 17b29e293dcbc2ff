// The status menu, built over the controller and inspected through the menu model.
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;
using Phase = Controller::Phase;

class StatusMenuBuilderTest : public ControllerFixture {
 protected:
  // Hidden items keep their place in the menu, so fixed indexes go on working; this gives what the
  // user would see.
  std::vector<std::string> visibleTitles(const Menu& menu) {
    std::vector<std::string> titles;
    for (const auto& item : menu.items())
      if (!item->hidden) titles.push_back(item->title);
    return titles;
  }
  // The submenu is filled when it opens, so willOpen has to run before its items are read. The
  // menu belongs to the controller, and the reference must not outlive it.
  Menu& microphoneMenu(Controller& controller) {
    Menu& menu = *controller.statusMenu().menu()->itemTitled("Microphone")->submenu;
    menu.willOpen();
    return menu;
  }
};

TEST_F(StatusMenuBuilderTest, MenuOrderWithAndWithoutUpdater) {
  auto plain = startedController();
  const Menu& menu = *plain->statusMenu().menu();
  EXPECT_FALSE(menu.autoenablesItems);
  // Hidden items are counted here too; the empty second title is the problem line, which has
  // nothing to say yet.
  std::vector<std::string> titles;
  for (const auto& item : menu.items()) titles.push_back(item->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Start / stop dictation \u00B7 Ctrl+Alt+Space", "",
                                              "Choose another shortcut\u2026", "Paste Last Transcript",
                                              "Microphone", "Open Quedra", "Quit"}));
  EXPECT_EQ(menu.items()[1]->tag, 2);
  EXPECT_FALSE(menu.items()[1]->enabled);
  EXPECT_EQ(menu.items()[4]->submenu->title(), "Microphone");
  // The link back to the parent menu must be set as well as the one down to the submenu.
  EXPECT_EQ(menu.items()[4]->submenu->supermenu(), &menu);

  auto updater = std::make_shared<testing::FakeUpdater>();
  auto updating = startedController(updater);
  const Menu& withUpdates = *updating->statusMenu().menu();
  // The updater adds one item to the seven, placed just before Quit.
  ASSERT_EQ(withUpdates.items().size(), 8u);
  EXPECT_EQ(withUpdates.items()[6]->title, "Check for Updates\u2026");
  EXPECT_TRUE(withUpdates.items()[6]->enabled);
  EXPECT_EQ(withUpdates.items()[7]->title, "Quit");

  updater->pending = "2.4.1";
  // The title is worked out on opening, so a version that turns up in between shows the next time
  // the menu opens. The item itself stays the same one.
  updating->statusMenu().menu()->willOpen();
  EXPECT_EQ(withUpdates.items()[6]->title, "Update to Quedra 2.4.1\u2026");
  withUpdates.items()[6]->perform();
  EXPECT_EQ(updater->checks, 1);
}

TEST_F(StatusMenuBuilderTest, RefreshFollowsTheShortcutAndItsProblem) {
  auto controller = startedController();
  Menu& menu = *controller->statusMenu().menu();
  // Seven items less the two hidden ones leave 5.
  EXPECT_EQ(visibleTitles(menu).size(), 5u) << "no problem line and no shortcut choice";

  // The label is stored with key symbols, while the menu spells the modifiers out as Ctrl+Alt.
  controller->shortcut.set(Shortcut{2, 0x1800, "\u2303\u2325D"});
  // The problem holds the shortcut that was wanted, the one still working (none here) and whether
  // another app has it. With none working, the dictation item itself says unavailable.
  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true});
  menu.willOpen();
  EXPECT_EQ(
      visibleTitles(menu),
      (std::vector<std::string>{"Start / stop dictation \u00B7 Ctrl+Alt+D unavailable",
                                "Ctrl+Alt+Space is in use by another app", "Choose another shortcut\u2026",
                                "Paste Last Transcript", "Microphone", "Open Quedra", "Quit"}));

  // A problem that kept a working shortcut does not make the dictation item unavailable.
  controller->shortcutProblem.set(ShortcutProblem{{40, 0x100, "\u2318K"}, controller->shortcut(), false});
  // The flag is false now, so the line says the shortcut could not be turned on, and it names the
  // one that still works.
  menu.willOpen();
  EXPECT_EQ(menu.items()[0]->title, "Start / stop dictation \u00B7 Ctrl+Alt+D");
  EXPECT_EQ(menu.items()[1]->title, "Super+K could not be turned on \u00B7 Ctrl+Alt+D still works");

  controller->shortcutProblem.set(std::nullopt);
  menu.willOpen();
  // Once the problem is gone, the line and the shortcut choice that came with it are hidden again.
  EXPECT_TRUE(menu.items()[1]->hidden);
  EXPECT_TRUE(menu.item("chooseAnotherShortcut")->hidden);
}

TEST_F(StatusMenuBuilderTest, PasteLastTranscriptNeedsATranscriptAndTheIdlePhase) {
  auto controller = startedController();
  Menu& menu = *controller->statusMenu().menu();
  EXPECT_FALSE(menu.item("pasteLastTranscript")->enabled) << "empty history";
  HistoryEntry entry;
  entry.text = "hello there";
  controller->history().record(entry);
  // Idle comes last, so the controller is idle again for the fresh build after the loop.
  for (Phase phase :
       {Phase::loading, Phase::requesting, Phase::recording, Phase::transcribing, Phase::idle}) {
    controller->phase.set(phase);
    // The item's state is renewed on opening; a change of phase is checked through that and not
    // straight after the set.
    menu.willOpen();
    EXPECT_EQ(menu.item("pasteLastTranscript")->enabled, phase == Phase::idle);
  }
  // A menu built with a transcript at hand starts enabled.
  EXPECT_TRUE(controller->statusMenu().builder().build()->item("pasteLastTranscript")->enabled);
}

TEST_F(StatusMenuBuilderTest, MicrophoneSubmenuListsOptionsAndMarksTheChoice) {
  devices->devices = {{"usb-1", "Studio USB"}, {"builtin", "Built-in Audio"}};
  auto controller = startedController();
  // The list would go stale while devices come and go, so nothing is put in beforehand.
  EXPECT_TRUE(controller->statusMenu().menu()->itemTitled("Microphone")->submenu->items().empty())
      << "filled on opening";

  Menu& menu = microphoneMenu(*controller);
  // One entry for the system default and one for each of the two devices.
  ASSERT_EQ(menu.items().size(), 3u);
  EXPECT_EQ(menu.items()[0]->title, "System default");
  EXPECT_TRUE(menu.items()[0]->checked);
  EXPECT_FALSE(menu.items()[1]->checked);

  // Put a fallback notice in place, so the choice below has something to clear; the notice speaks
  // of an earlier choice.
  controller->microphoneFallback.set(MicrophoneFallback{"Studio USB", "Built-in Audio"});
  menu.items()[1]->perform();
  EXPECT_EQ(controller->microphones().preference().choice(),
            MicrophoneChoice::device({"usb-1", "Studio USB"}));
  EXPECT_FALSE(controller->microphoneFallback());
  // The name is saved beside the ID, so the device can still be named when it is not connected.
  EXPECT_EQ(platform::UserDefaults::standard().dictionary("microphone"),
            (platform::DefaultsDictionary{{"uniqueID", "usb-1"}, {"name", "Studio USB"}}));

  // Unplugged and renamed on return: listed as not connected, then renamed.
  devices->devices = {};
  // The chosen device stays listed and checked without being present, next to the system default;
  // otherwise the menu would show no choice at all.
  Menu& unplugged = microphoneMenu(*controller);
  ASSERT_EQ(unplugged.items().size(), 2u);
  EXPECT_EQ(unplugged.items()[1]->title, "Studio USB (not connected)");
  EXPECT_TRUE(unplugged.items()[1]->checked);
  devices->devices = {{"usb-1", "Studio USB Pro"}};
  // The device is recognised by its ID, so the new name counts as the same choice and is also
  // written to the saved preference.
  Menu& renamed = microphoneMenu(*controller);
  EXPECT_EQ(renamed.items()[1]->title, "Studio USB Pro");
  EXPECT_TRUE(renamed.items()[1]->checked);
  EXPECT_EQ(platform::UserDefaults::standard().dictionary("microphone")->at("name"),
            platform::DefaultsValue("Studio USB Pro"));

  // Choosing the system default forgets the device.
  controller->microphoneFallback.set(MicrophoneFallback{"Studio USB", std::nullopt});
  renamed.items()[0]->perform();
  EXPECT_TRUE(controller->microphones().preference().choice().isSystemDefault());
  EXPECT_FALSE(controller->microphoneFallback());
  // The system default is saved as no value at all, not as a device with an empty ID.
  EXPECT_FALSE(platform::UserDefaults::standard().value("microphone"));
}

TEST_F(StatusMenuBuilderTest, MenuActionsReachTheController) {
  auto controller = startedController();
  Menu& menu = *controller->statusMenu().menu();
  // The count is taken after the start, so the check covers what the menu action adds and not the
  // window made earlier.
  const int windows = ui->mainWindowsMade;
  ui->window->visible = false;
  menu.item("showSettings")->perform();
  EXPECT_EQ(ui->mainWindowsMade, windows) << "the window is made once";
  EXPECT_TRUE(ui->window->visible);

  // The action does two things: it begins capturing a shortcut and turns the window to the page
  // where the capture is shown.
  menu.item("chooseAnotherShortcut")->perform();
  EXPECT_TRUE(controller->capturingShortcut());
  EXPECT_EQ(controller->navigation.page(), WindowPage::settings);

  menu.item("quit")->perform();
  EXPECT_EQ(loop->quitRequests, 1);

  // Without an engine the dictation item opens the main window and stays idle.
  ui->window->visible = false;
  // The window was hidden just before, so its being visible afterwards comes from this action.
  menu.item("toggle")->perform();
  EXPECT_TRUE(ui->window->visible);
  EXPECT_EQ(controller->phase(), Phase::idle);
}

}  // namespace
}  // namespace quedra
