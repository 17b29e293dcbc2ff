/*
 * Connects one hot key to the dictation cycle and keeps the registered shortcut, its stored value
 * and the problem shown in step. A hot key has to be installed before either registration path
 * runs, unless the services already name a registrar, because the registrar falls back to it. Both
 * paths turn a thrown registration error into a status line and a problem value, and a new
 * shortcut is stored only after its registration succeeded.
 */
#include "Quedra/controller/GlobalShortcut.hpp"

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/windows/NavigationStore.hpp"

namespace quedra {

GlobalShortcut::GlobalShortcut(Context context) : context_(context) {}

GlobalShortcut::~GlobalShortcut() = default;

std::function<void()> GlobalShortcut::weakly(std::function<void()> work) {
  // The callback holds only a weak reference, so a hot key that others still share neither extends
  // this object's life nor acts after it.
  return [alive = std::weak_ptr<bool>(lifetime_), work = std::move(work)] {
    if (alive.lock()) work();
  };
}

void GlobalShortcut::installHotKey(std::shared_ptr<HotKey> hotKey) {
  auto& services = context_.services;
  // Clears the registrar only when it is the outgoing hot key, so the next registration picks the
  // new one; a registrar assigned from elsewhere stays.
  if (services.shortcutRegistrar == hotKey_) services.shortcutRegistrar = nullptr;
  hotKey_ = std::move(hotKey);
  auto& dictation = context_.dictation;
  hotKey_->onCancel = weakly([&dictation] { dictation.cancel(); });
  hotKey_->onPress = weakly([&dictation] { dictation.shortcutPressed(); });
  hotKey_->onRelease = weakly([&dictation] { dictation.shortcutReleased(); });
  if (services.mainLoop) hotKey_->useMainLoop(services.mainLoop);
}

ShortcutRegistrar& GlobalShortcut::registrar() {
  auto& services = context_.services;
  if (!services.shortcutRegistrar) services.shortcutRegistrar = hotKey_;
  return *services.shortcutRegistrar;
}

void GlobalShortcut::registerAtLaunch() {
  auto& shortcut = context_.shortcut;
  try {
    registrar().registerShortcut(shortcut());
    context_.shortcutProblem.set(std::nullopt);
  } catch (const std::exception& error) {
    // The stored shortcut stays as it is, so the next launch tries it again.
    auto problem = ShortcutProblem::make(shortcut(), std::nullopt, error);
    context_.status.set(problem.message());
    context_.shortcutProblem.set(std::move(problem));
  }
}

void GlobalShortcut::set(const Shortcut& newShortcut) {
  auto& shortcut = context_.shortcut;
  auto& shortcutProblem = context_.shortcutProblem;
  // A problem with `kept` set means a later choice failed while the old shortcut stayed
  // registered. After a failed launch `kept` is empty, so asking for the same shortcut again goes
  // through registration.
  const bool currentWorks = !shortcutProblem() || shortcutProblem()->kept;
  if (newShortcut == shortcut() && currentWorks) {
    // Registering the working shortcut again would only find it taken by itself.
    shortcutProblem.set(std::nullopt);
    context_.capturingShortcut.set(false);
    return;
  }
  try {
    registrar().registerShortcut(newShortcut);
  } catch (const std::exception& error) {
    // The previous registration, the stored value and the capture all stay, so the user
    // can try another combination at once.
    auto problem =
        ShortcutProblem::make(newShortcut, currentWorks ? std::optional(shortcut()) : std::nullopt, error);
    context_.status.set(problem.message());
    shortcutProblem.set(std::move(problem));
    return;
  }
  // Reached only after registration succeeded, so a refused combination is never saved.
  shortcut.set(newShortcut);
  context_.services.saveShortcut(newShortcut);
  shortcutProblem.set(std::nullopt);
  context_.capturingShortcut.set(false);
  if (context_.engine) context_.status.set("Ready \u00B7 " + newShortcut.displayLabel() + " to dictate");
}

void GlobalShortcut::chooseAnother() {
  context_.navigation.page.set(WindowPage::settings);
  context_.capturingShortcut.set(true);
  context_.windows.showSettings();
}

}  // namespace quedra
