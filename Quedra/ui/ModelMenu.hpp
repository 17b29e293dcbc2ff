// A Qt menu rendered from a menu model. Just before it opens it lets the model update
// itself and then rebuilds its actions, so titles, hidden and enabled flags and check
// marks always follow the model. Main thread only.
#pragma once

#include <QMenu>
#include <functional>
#include <memory>
#include <string>

namespace quedra {

class Menu;
struct MenuItem;

// Performs an item that has no handler of its own (sent to whatever has the focus).
using ResponderChain = std::function<void(const std::string& action)>;

class ModelMenu : public QMenu {
 public:
  ModelMenu(std::shared_ptr<Menu> model, ResponderChain responder, QWidget* parent = nullptr);

  const std::shared_ptr<Menu>& model() const { return model_; }
  // Re-creates the actions from the model.
  void rebuild();

 private:
  QAction* addModelItem(const std::shared_ptr<MenuItem>& item);

  std::shared_ptr<Menu> model_;
  ResponderChain responder_;
};

// The key sequence of a key equivalent: Command as Ctrl, Option as Alt, Control as Meta.
QKeySequence keySequence(const MenuItem& item);

// "&" shown literally (Qt reads a single "&" as a mnemonic marker).
QString menuTitle(const std::string& title);

}  // namespace quedra
