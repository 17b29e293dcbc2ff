/*
 * Builds the application's main menu for a target that only counts calls, then checks it in two
 * ways. One test flattens each submenu into text rows and compares title, action, key, modifiers
 * and receiver in order. The other performs the application's own items and reads the counters.
 */
#include <gtest/gtest.h>

#include "Quedra/menus/AppMenu.hpp"
#include "Quedra/menus/AppMenuTarget.hpp"

namespace quedra {
namespace {

namespace km = key_modifiers;

// Performing an item calls into this object, so it has to outlive the menu. The tests declare it
// before building the menu, which means it is destroyed after it.
struct RecordingTarget final : AppMenuTarget {
  int settings = 0;
  int sidebar = 0;
  void showSettingsPage() override { ++settings; }
  void toggleSidebar() override { ++sidebar; }
};

// "title|action|key|modifiers|target", "-" for a separator.
std::vector<std::string> describe(const Menu& menu) {
  std::vector<std::string> rows;
  for (const auto& item : menu.items()) {
    // A separator is reduced to a single mark, so its other fields are not compared.
    if (item->separator) {
      rows.push_back("-");
      continue;
    }
    // Absent modifiers read "none", which keeps them distinct from a modifier value of 0. An item
    // with a handler calls the target directly; one without is left to the responder chain.
    rows.push_back(item->title + "|" + item->action + "|" + item->keyEquivalent + "|" +
                   (item->modifiers ? std::to_string(*item->modifiers) : "none") + "|" +
                   (item->handler ? "target" : "chain"));
  }
  return rows;
}

TEST(AppMenuTest, BuildsTheFourMenusInOrder) {
  RecordingTarget target;
  const auto built = AppMenu::make(target);
  const Menu& main = *built.mainMenu;
  EXPECT_EQ(main.title(), "Main");
  // An assertion that stops the test, because the checks below index these four items.
  ASSERT_EQ(main.items().size(), 4u);
  for (const auto& [index, title] :
       std::vector<std::pair<int, std::string>>{{0, "Quedra"}, {1, "Edit"}, {2, "View"}, {3, "Window"}}) {
    const auto& item = main.items()[static_cast<std::size_t>(index)];
    EXPECT_EQ(item->title, title);
    EXPECT_EQ(item->submenu->title(), title);
    // A top-level item only opens its submenu and has neither action nor key.
    EXPECT_TRUE(item->action.empty() && item->keyEquivalent.empty());
  }
  // The modifier is printed as a number. Items without a key, such as About, carry it too. Redo
  // shares z with Undo and differs only by the added shift bit.
  const auto cmd = std::to_string(km::kCommand);
  EXPECT_EQ(describe(*main.items()[0]->submenu),
            (std::vector<std::string>{"About Quedra|orderFrontStandardAboutPanel:||" + cmd + "|chain", "-",
                                      "Settings\u2026|showSettingsPage|,|" + cmd + "|target", "-",
                                      "Quit|terminate:|q|" + cmd + "|chain"}));
  EXPECT_EQ(describe(*main.items()[1]->submenu),
            (std::vector<std::string>{"Undo|undo:|z|" + cmd + "|chain",
                                      "Redo|redo:|z|" + std::to_string(km::kCommand | km::kShift) + "|chain",
                                      "-", "Cut|cut:|x|" + cmd + "|chain", "Copy|copy:|c|" + cmd + "|chain",
                                      "Paste|paste:|v|" + cmd + "|chain", "Delete|delete:||" + cmd + "|chain",
                                      "Select All|selectAll:|a|" + cmd + "|chain"}));
  EXPECT_EQ(describe(*main.items()[2]->submenu),
            (std::vector<std::string>{"Toggle Sidebar|toggleSidebar|s|" +
                                      std::to_string(km::kCommand | km::kControl) + "|target"}));
  EXPECT_EQ(describe(*main.items()[3]->submenu),
            (std::vector<std::string>{"Close|performClose:|w|" + cmd + "|chain",
                                      "Minimize|performMiniaturize:|m|" + cmd + "|chain",
                                      "Maximize|performZoom:||" + cmd + "|chain"}));
  // windowMenu has to be the very submenu shown in the menu bar, not a second one with equal
  // items.
  EXPECT_EQ(built.windowMenu, main.items()[3]->submenu);
}

TEST(AppMenuTest, OwnItemsReachTheTarget) {
  RecordingTarget target;
  const auto built = AppMenu::make(target);
  // Items are looked up by action name, not by title, so renaming "Settings" would not affect this
  // test.
  built.mainMenu->items()[0]->submenu->item("showSettingsPage")->perform();
  built.mainMenu->items()[2]->submenu->item("toggleSidebar")->perform();
  EXPECT_EQ(target.settings, 1);
  EXPECT_EQ(target.sidebar, 1);
}

}  // namespace
}  // namespace quedra
