/*
 * Builds the whole main menu in one pass and hands it back with the Window menu singled out. Each
 * submenu is filled first, then hung on a holder item that is added to the main menu. The submenus
 * keep a plain pointer to the main menu, so it must stay alive while they are asked for their
 * supermenu.
 */
#include "Quedra/menus/AppMenu.hpp"

#include <initializer_list>

#include "Quedra/menus/AppMenuTarget.hpp"

namespace quedra::AppMenu {
namespace {

namespace km = key_modifiers;

// Without a handler the made item does nothing in perform(); its action name is then what tells
// the user interface what to send.
std::shared_ptr<MenuItem> item(std::string title, std::string action, std::string key,
                               std::uint32_t modifiers, MenuItem::Handler handler = {}) {
  auto made = std::make_shared<MenuItem>();
  made->title = std::move(title);
  made->action = std::move(action);
  made->keyEquivalent = std::move(key);
  made->modifiers = modifiers;
  made->handler = std::move(handler);
  return made;
}

// A menu with the title and items, attached to a new item of the same title.
std::shared_ptr<MenuItem> submenuItem(Menu& parent, const std::string& title,
                                      std::initializer_list<std::shared_ptr<MenuItem>> items,
                                      std::shared_ptr<Menu>* made = nullptr) {
  auto menu = std::make_shared<Menu>(title);
  for (const auto& entry : items) menu->add(entry);
  auto holder = std::make_shared<MenuItem>();
  holder->title = title;
  // Links both ways: the holder owns the menu, and the menu points back to `parent` without owning
  // it. The holder itself still has to be added by the caller.
  parent.attachSubmenu(*holder, menu);
  // Gives the caller a second owner of the same menu, so later additions through it show up in the
  // main menu.
  if (made) *made = menu;
  return holder;
}

}  // namespace

Built make(AppMenuTarget& target) {
  Built built;
  built.mainMenu = std::make_shared<Menu>("Main");
  // A reference into the shared object, which stays at the same address when `built` is returned.
  Menu& main = *built.mainMenu;

  auto appMenu = std::make_shared<Menu>("Quedra");
  for (const auto& entry : {
           item("About Quedra", "orderFrontStandardAboutPanel:", "", km::kCommand),
           MenuItem::makeSeparator(),
           item("Settings\u2026", "showSettingsPage", ",", km::kCommand,
                [&target](MenuItem&) { target.showSettingsPage(); }),
           MenuItem::makeSeparator(),
           item("Quit", "terminate:", "q", km::kCommand),
       })
    appMenu->add(entry);
  auto appItem = std::make_shared<MenuItem>();
  appItem->title = "Quedra";
  main.attachSubmenu(*appItem, appMenu);
  main.add(appItem);

  main.add(submenuItem(main, "Edit",
                       {
                           item("Undo", "undo:", "z", km::kCommand),
                           item("Redo", "redo:", "z", km::kCommand | km::kShift),
                           MenuItem::makeSeparator(),
                           item("Cut", "cut:", "x", km::kCommand),
                           item("Copy", "copy:", "c", km::kCommand),
                           item("Paste", "paste:", "v", km::kCommand),
                           item("Delete", "delete:", "", km::kCommand),
                           item("Select All", "selectAll:", "a", km::kCommand),
                       }));
  // Command plus Control is 0x100000 | 0x40000 = 0x140000, shown as Ctrl+Meta+S under the mapping
  // in Menu.hpp.
  main.add(submenuItem(main, "View",
                       {item("Toggle Sidebar", "toggleSidebar", "s", km::kCommand | km::kControl,
                             [&target](MenuItem&) { target.toggleSidebar(); })}));
  main.add(submenuItem(main, "Window",
                       {
                           item("Close", "performClose:", "w", km::kCommand),
                           item("Minimize", "performMiniaturize:", "m", km::kCommand),
                           item("Maximize", "performZoom:", "", km::kCommand),
                       },
                       &built.windowMenu));
  return built;
}

}  // namespace quedra::AppMenu
