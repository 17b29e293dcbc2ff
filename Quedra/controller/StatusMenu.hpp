// The status item, whose picture and title show the phase, and the menu it opens, which
// StatusMenuBuilder builds and keeps up to date.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <memory>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/runtime/Observable.hpp"

namespace quedra {

class Menu;
class StatusItem;
struct ControllerServices;

class StatusMenu {
 public:
  // What the item shows; every part must outlive this object. The services' user
  // interface is read by `start`.
  struct Context {
    const ControllerServices& services;
    const Observable<ControllerPhase>& phase;
    // What the menu reads and what its items do.
    StatusMenuBuilder::Context menu;
  };

  explicit StatusMenu(Context context);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

  // Makes the status item (when there is a user interface) and its menu.
  void start();
  // Shows the current phase on the item; nothing before `start`.
  void updateItem();
  // The menu built by `start`; nullptr before.
  std::shared_ptr<Menu> menu() const { return menu_; }
  // The status item made by `start`; nullptr before, or without a user interface.
  StatusItem* item() const { return item_.get(); }
  StatusMenuBuilder& builder() const { return *builder_; }

 private:
  const ControllerServices& services_;
  const Observable<ControllerPhase>& phase_;
  std::unique_ptr<StatusItem> item_;
  std::shared_ptr<Menu> menu_;
  // Last, so it goes first: the menu's handlers end with it.
  std::unique_ptr<StatusMenuBuilder> builder_;
};

}  // namespace quedra
