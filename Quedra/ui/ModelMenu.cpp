/*
 * Turns a menu model into Qt actions and sends a triggered action back to the model item's handler
 * or, without one, to the responder. Submenus become nested ModelMenu objects that share the
 * responder and refresh themselves when they open.
 */
#include "Quedra/ui/ModelMenu.hpp"

#include "Quedra/menus/Menu.hpp"

namespace quedra {

// "Save & Quit" becomes "Save && Quit".
QString menuTitle(const std::string& title) { return QString::fromStdString(title).replace("&", "&&"); }

// An item without a key equivalent gives an empty sequence, so no shortcut. "s" with Command and
// Shift gives "Ctrl+Shift+S".
QKeySequence keySequence(const MenuItem& item) {
  if (item.keyEquivalent.empty()) return {};
  const std::uint32_t mask = item.modifiers.value_or(0);
  QString text;
  if (mask & key_modifiers::kCommand) text += "Ctrl+";
  if (mask & key_modifiers::kControl) text += "Meta+";
  if (mask & key_modifiers::kOption) text += "Alt+";
  if (mask & key_modifiers::kShift) text += "Shift+";
  text += QString::fromStdString(item.keyEquivalent).toUpper();
  return QKeySequence(text, QKeySequence::PortableText);
}

// The base class reads model->title() before model_ takes the pointer, as bases are initialised
// before members.
ModelMenu::ModelMenu(std::shared_ptr<Menu> model, ResponderChain responder, QWidget* parent)
    : QMenu(menuTitle(model->title()), parent), model_(std::move(model)), responder_(std::move(responder)) {
  rebuild();
  connect(this, &QMenu::aboutToShow, this, [this] {
    // A model without needsUpdate keeps its present actions on opening.
    if (!model_->needsUpdate) return;
    model_->willOpen();
    rebuild();
  });
}

void ModelMenu::rebuild() {
  clear();
  for (const auto& item : model_->items()) addModelItem(item);
}

QAction* ModelMenu::addModelItem(const std::shared_ptr<MenuItem>& item) {
  if (item->separator) return addSeparator();
  if (item->submenu) {
    auto* submenu = new ModelMenu(item->submenu, responder_, this);
    submenu->setTitle(menuTitle(item->title));
    QAction* action = addMenu(submenu);
    action->setVisible(!item->hidden);
    action->setEnabled(item->enabled);
    return action;
  }
  QAction* action = addAction(menuTitle(item->title));
  action->setVisible(!item->hidden);
  action->setEnabled(item->enabled);
  if (item->checked) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  action->setShortcut(keySequence(*item));
  // The lambda holds its own reference to the item, so the item outlives a change of the model's
  // list.
  connect(action, &QAction::triggered, this, [item, responder = responder_] {
    if (item->handler)
      item->perform();
    else if (responder && !item->action.empty())
      responder(item->action);
  });
  return action;
}

}  // namespace quedra
