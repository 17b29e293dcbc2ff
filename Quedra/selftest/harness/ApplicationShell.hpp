// What the self-test reaches of the running application's delegate: the main menu it
// installed before launching finished, the controller its menu actions and a reopen act
// on, and the reopen itself. The application delegate implements it; the self-test checks
// the installed shell through it rather than a menu of their own. Main thread only.
#pragma once

#include <memory>

namespace quedra {
class Controller;
class Menu;
}  // namespace quedra

namespace quedra::selftest {

class ApplicationShell {
 public:
  virtual ~ApplicationShell() = default;

  // The main menu installed at launch; nullptr before.
  virtual std::shared_ptr<Menu> installedMainMenu() const = 0;
  // Makes `controller` the one the menu's actions and a reopen act on, releasing the one
  // there was; nullptr leaves none.
  virtual void adoptController(std::shared_ptr<Controller> controller) = 0;
  // What the application does when the user opens it again while it runs.
  virtual void reopen() = 0;
};

}  // namespace quedra::selftest
