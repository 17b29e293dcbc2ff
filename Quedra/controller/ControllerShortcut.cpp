// The global shortcut: its registration at launch, changing it from the Settings page, and
// sending the user to Settings to choose another one.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/shortcuts/HotKey.hpp"

namespace quedra {

ShortcutRegistrar& Controller::registrar() {
  if (!shortcutRegistrar) shortcutRegistrar = hotkey_;
  return *shortcutRegistrar;
}

void Controller::registerShortcutAtLaunch() {
  try {
    registrar().registerShortcut(shortcut());
    shortcutProblem.set(std::nullopt);
  } catch (const std::exception& error) {
    // The stored shortcut stays as it is, so the next launch tries it again.
    auto problem = ShortcutProblem::make(shortcut(), std::nullopt, error);
    status.set(problem.message());
    shortcutProblem.set(std::move(problem));
  }
}

void Controller::setShortcut(const Shortcut& newShortcut) {
  const bool currentWorks = !shortcutProblem() || shortcutProblem()->kept;
  if (newShortcut == shortcut() && currentWorks) {
    // Registering the working shortcut again would only find it taken by itself.
    shortcutProblem.set(std::nullopt);
    capturingShortcut.set(false);
    return;
  }
  try {
    registrar().registerShortcut(newShortcut);
  } catch (const std::exception& error) {
    // The previous registration, the stored value and the capture all stay, so the user
    // can try another combination at once.
    auto problem =
        ShortcutProblem::make(newShortcut, currentWorks ? std::optional(shortcut()) : std::nullopt, error);
    status.set(problem.message());
    shortcutProblem.set(std::move(problem));
    return;
  }
  shortcut.set(newShortcut);
  saveShortcut(newShortcut);
  shortcutProblem.set(std::nullopt);
  capturingShortcut.set(false);
  if (engine) status.set("Ready \u00B7 " + newShortcut.displayLabel() + " to dictate");
}

void Controller::chooseAnotherShortcut() {
  navigation.page.set(WindowPage::settings);
  capturingShortcut.set(true);
  showSettings();
}

}  // namespace quedra
