/*
 * Creates the status item and its menu once in `start`, after which `updateItem` redraws the item
 * from the phase.
 */
#include "Quedra/controller/StatusMenu.hpp"

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/menus/Menu.hpp"

namespace quedra {

StatusMenu::StatusMenu(Context context)
    : services_(context.services),
      phase_(context.phase),
      builder_(std::make_unique<StatusMenuBuilder>(std::move(context.menu))) {}

// Defined here because the header only forward-declares StatusItem, and unique_ptr needs the
// complete type to delete it.
StatusMenu::~StatusMenu() = default;

void StatusMenu::start() {
  if (services_.userInterface) item_ = services_.userInterface->makeStatusItem();
  updateItem();
  // Built even without an item, so `menu()` still works.
  menu_ = builder_->build();
  if (item_) item_->setMenu(menu_);
}

void StatusMenu::updateItem() {
  if (!item_) return;
  item_->setImage(phase_() == ControllerPhase::recording ? StatusImage::listening : StatusImage::idle);
  item_->setTitle(phase_() == ControllerPhase::transcribing ? " \u2026" : "");
}

}  // namespace quedra
