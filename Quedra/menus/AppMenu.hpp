// The main menu, built once before launching finishes: the application menu (About,
// Settings…, Quit) and the Edit, View and Window menus. Two items act on
// the application's window through the menu target; every other item sends a standard
// action to whatever has the keyboard focus.
#pragma once

#include <memory>

#include "Quedra/menus/Menu.hpp"

namespace quedra {

class AppMenuTarget;

namespace AppMenu {

struct Built {
  std::shared_ptr<Menu> mainMenu;
  std::shared_ptr<Menu> windowMenu;
};

// `target` must outlive the menus.
Built make(AppMenuTarget& target);

}  // namespace AppMenu
}  // namespace quedra
