#include "Quedra/selftest/checks/ShortcutRegistrationChecks.hpp"

#include <X11/keysym.h>

#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/shortcuts/HotKeyError.hpp"
#include "platform/desktop/KeyGrabber.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra::selftest {
namespace {

Shortcut shortcutFor(std::uint32_t modifierFlags, std::uint32_t keysym) {
  const auto shortcut = Shortcut::from({modifierFlags, keysym});
  expect(shortcut.has_value(), "The check's shortcuts must be valid");
  return *shortcut;
}

}  // namespace

// At launch a shortcut that cannot be registered is named on Home and in the status; the
// way out opens Settings capturing a new one, and a later success clears the problem.
static void checkShortcutAtLaunch(SelfTestRun& run) {
  TestController controller;
  const Shortcut stored = controller->shortcut();
  controller.registrar->taken = {stored};
  controller->globalShortcut().registerAtLaunch();
  const auto problem = controller->shortcutProblem();
  expect(problem && problem->inUse && problem->failed == stored && !problem->kept,
         "A taken shortcut at launch must be reported in use with nothing kept");
  expect(controller->status() == problem->message(),
         "The status must name the problem" + got(controller->status()));
  expect(controller->homeState().shortcutProblem == problem->message(),
         "Home must name the problem" + got(controller->homeState().shortcutProblem));
  controller->globalShortcut().chooseAnother();
  expect(controller->navigation.page() == WindowPage::settings && controller->capturingShortcut(),
         "Choose another shortcut must open Settings capturing a shortcut");
  controller.registrar->taken.clear();
  controller->globalShortcut().registerAtLaunch();
  expect(!controller->shortcutProblem() && controller.registrar->active == stored,
         "A later success must clear the problem and register the shortcut");
  run.pass(
      "shortcut at launch — in use or could not be turned on, named on Home and in the status; Choose "
      "another shortcut opens Settings with capture; a later success clears it");
}

void checkShortcutRegistration(SelfTestRun& run) {
  checkShortcutAtLaunch(run);
  namespace mask = platform::desktop::modifier_mask;
  namespace mods = key_modifiers;
  const auto working = shortcutFor(mods::kControl | mods::kOption | mods::kShift, XK_F8);
  const auto taken = shortcutFor(mods::kControl | mods::kOption | mods::kShift, XK_F9);
  const auto free = shortcutFor(mods::kControl | mods::kOption | mods::kShift, XK_F10);

  // Another X client holds the combination: its own connection, as another application's.
  auto other = platform::desktop::makeX11KeyGrabber();
  const auto held = other->grab({XK_F9, mask::kControl | mask::kAlt | mask::kShift});
  expect(held.status == platform::desktop::GrabStatus::grabbed,
         "The other X client must grab Ctrl+Alt+Shift+F9");
  run.teardown.add([other, token = held.token] { other->ungrab(token); });

  auto hotKey = std::make_shared<HotKey>(platform::desktop::makeX11KeyGrabber());
  hotKey->registerShortcut(working);
  bool inUse = false;
  try {
    hotKey->registerShortcut(taken);
  } catch (const HotKeyError& error) {
    inUse = error.code() == HotKeyError::kExists;
  }
  expect(inUse, "A shortcut another X client holds must be refused as in use");
  run.pass(
      "HotKey \u2014 a failed change keeps the working shortcut registered, and a held shortcut reports in "
      "use");

  TestController controller;
  auto saved = std::make_shared<std::vector<Shortcut>>();
  controller->services().shortcutRegistrar = hotKey;
  controller->services().saveShortcut = [saved](const Shortcut& s) { saved->push_back(s); };
  controller->globalShortcut().set(working);
  controller->globalShortcut().set(taken);
  const auto problem = controller->shortcutProblem();
  expect(problem && problem->inUse && problem->failed == taken && problem->kept == working,
         "A taken shortcut must be reported in use with the working one kept" +
             got(problem ? std::optional(problem->message()) : std::nullopt));
  expect(controller->shortcut() == working, "The working shortcut must stay shown");
  expect(*saved == std::vector<Shortcut>{working}, "Only the working shortcut may be saved");
  const auto message = problem->message();
  expect(message.find(taken.displayLabel()) != std::string::npos &&
             message.find(working.displayLabel()) != std::string::npos,
         "The problem must name both shortcuts" + got(message));
  controller->globalShortcut().set(free);
  expect(!controller->shortcutProblem() && controller->shortcut() == free,
         "A later success must clear the problem");
  run.pass(
      "shortcut on change \u2014 the working shortcut stays registered, saved, and shown; the problem names "
      "both; "
      "a later success clears it");
}

}  // namespace quedra::selftest
