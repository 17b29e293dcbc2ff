/*
 * Checks how a shortcut registration, failed or successful, reaches what the user sees. Launched
 * wires a controller to a scripted registrar that refuses chosen shortcuts; the checks then change
 * the shortcut through globalShortcut() and call expectSurfaces, which compares Home, the Settings
 * problem and the status menu with one expected text. The last check leaves the controller out and
 * lets real HotKey objects compete for the same keys on the X server.
 */
#include "Quedra/selftest/checks/ShortcutRegistrationChecks.hpp"

#include <X11/keysym.h>

#include <memory>
#include <variant>
#include <vector>

#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/windows/MainWindow.hpp"
#include "platform/desktop/KeyGrabber.hpp"

namespace quedra::selftest {
namespace {

namespace mods = key_modifiers;

// The status the registrar reports for a failure that is not "in use".
constexpr int kOtherFailure = -50;
// The identifier as the controller holds it; the readiness texts expect it displayed as "Parakeet
// v3".
constexpr const char* kModel = "parakeet-tdt-0.6b-v3";
// Callers append the label, and " unavailable" when nothing is registered, as in "Start / stop
// dictation · Alt+Space unavailable".
constexpr const char* kDictation = "Start / stop dictation \u00B7 ";
// The menu's line that names the shortcut's problem: no action, this tag.
constexpr int kProblemLineTag = 2;

// The dereference relies on expect not returning when its condition is false.
Shortcut shortcutFor(std::uint32_t modifierFlags, std::uint32_t keysym) {
  const auto shortcut = Shortcut::from({modifierFlags, keysym});
  expect(shortcut.has_value(), "The check's shortcuts must be valid");
  return *shortcut;
}

// A local static is built on the first call, so its expect runs inside a check and not during
// program start-up. The returned reference stays valid afterwards, as for the two shortcuts below.
const Shortcut& saved() {
  static const Shortcut shortcut = shortcutFor(mods::kOption, XK_space);
  return shortcut;
}
const Shortcut& superK() {
  static const Shortcut shortcut = shortcutFor(mods::kCommand, XK_k);
  return shortcut;
}
const Shortcut& ctrlAltD() {
  static const Shortcut shortcut = shortcutFor(mods::kControl | mods::kOption, XK_d);
  return shortcut;
}

std::string label(const Shortcut& shortcut) { return shortcut.displayLabel(); }

// A controller as a launch makes it: the saved shortcut, `registrar` in place, a model
// loaded, the shortcut registered, and its status menu.
struct Launched {
  // The order matters: the saved shortcut and the scripted registrar must be in place before
  // registerAtLaunch, or the launch would not meet the scripted failure.
  Launched(SelfTestRun& run, std::shared_ptr<ScriptedRegistrar> registrar)
      : controller(makeWindowController(run)), registrar(std::move(registrar)) {
    controller->shortcut.set(saved());
    // The parameter of the same name has already been moved from and is empty, so this-> is needed
    // to reach the member.
    controller->services().shortcutRegistrar = this->registrar;
    controller->loadedModel.set(kModel);
    controller->globalShortcut().registerAtLaunch();
    menu = controller->statusMenu().builder().build();
  }

  // Records what the controller saves instead of writing the user's settings.
  void recordSaves() {
    // The callback captures its own copy of the shared pointer, not this. It is installed after
    // the launch registration, so the list holds only what later changes save.
    controller->services().saveShortcut = [saves = saves](const Shortcut& shortcut) {
      saves->push_back(shortcut);
    };
  }
  MenuItem* itemFor(const std::string& action) const { return menu->item(action); }
  // Found by its empty action and its tag because the title changes with each problem. A hidden
  // line is returned as well; nullptr means that the menu has no such line at all.
  MenuItem* problemLine() const {
    for (const auto& item : menu->items())
      if (item->action.empty() && item->tag == kProblemLineTag) return item.get();
    return nullptr;
  }

  TestController controller;
  std::shared_ptr<ScriptedRegistrar> registrar;
  std::shared_ptr<Menu> menu;
  std::shared_ptr<std::vector<Shortcut>> saves = std::make_shared<std::vector<Shortcut>>();
};

// Only the given shortcut is scripted to fail: with superK() refused, the saved Alt+Space still
// registers at launch.
std::shared_ptr<ScriptedRegistrar> failing(const Shortcut& shortcut, int code) {
  auto registrar = std::make_shared<ScriptedRegistrar>();
  registrar->fail(shortcut, code);
  return registrar;
}

// Failure messages use this so that a missing item can be reported without dereferencing a null
// pointer.
std::string titleOrNil(const MenuItem* item) { return item ? item->title : "nil"; }

// Home, the Settings card and the status menu tell the same: the problem `problem`, or
// Ready with the shortcut; the dictation item reads `dictationTitle`.
void expectSurfaces(Launched& launched, const std::optional<std::string>& problem,
                    const std::string& dictationTitle, const std::string& context) {
  auto& controller = *launched.controller;
  // With the microphone allowed, whatever this machine's sound server says (the window,
  // once shown, asks it): readiness turns on the shortcut alone.
  controller.microphone.set(MicrophoneAccess::granted);
  // The menu was built at launch and is refreshed here, before its items are looked up, so that
  // they show the controller's present state.
  controller.statusMenu().builder().menuNeedsUpdate(*launched.menu);
  const HomeState home = controller.homeState();
  const auto line = home.readinessLine();
  const MenuItem* problemLine = launched.problemLine();
  const MenuItem* chooseAnother = launched.itemFor("chooseAnotherShortcut");
  const auto shown = controller.shortcutProblem();
  if (problem) {
    // The variant is kept in a local because get_if returns a pointer into it. That pointer is
    // null when readiness holds another alternative, which the condition below tests first.
    const auto readiness = home.readiness();
    const auto* unavailable = std::get_if<HomeState::ShortcutUnavailable>(&readiness);
    expect(unavailable && unavailable->text == *problem && line == *problem,
           context + ": Home's readiness line names the problem in place of Ready, got '" + line + "'");
    expect(shown && shown->message() == *problem,
           context + ": the Settings Shortcut card names the problem, got '" +
               (shown ? shown->message() : std::string("nil")) + "'");
    expect(
        problemLine && !problemLine->hidden && !problemLine->enabled && problemLine->title == *problem,
        context + ": the menu shows the problem as a disabled line, got '" + titleOrNil(problemLine) + "'");
    expect(chooseAnother && !chooseAnother->hidden && chooseAnother->enabled &&
               chooseAnother->title == "Choose another shortcut\u2026",
           context + ": the menu offers Choose another shortcut\u2026");
  } else {
    // With the saved shortcut this is "Ready · Parakeet v3 · Alt+Space to dictate". The label
    // comes from the controller, so callers check separately that it holds the shortcut they
    // expect.
    const auto ready = "Ready \u00B7 Parakeet v3 \u00B7 " + label(controller.shortcut()) + " to dictate";
    expect(line == ready, context + ": Home reads Ready with the shortcut, got '" + line + "'");
    expect(!shown, context + ": the Settings Shortcut card shows no problem");
    // Both items must still exist in the menu; with no problem they are hidden, not removed.
    expect(problemLine && problemLine->hidden && chooseAnother && chooseAnother->hidden,
           context + ": the menu hides the problem line and Choose another shortcut\u2026");
  }
  const MenuItem* dictation = launched.itemFor("toggle");
  expect(
      dictation && dictation->title == dictationTitle,
      context + ": the dictation item reads '" + dictationTitle + "', got '" + titleOrNil(dictation) + "'");
}

// Uses three separate launches: one refused as in use and then changed to another shortcut, one
// refused and then retried with the same shortcut, and one refused with a different code.
void checkAtLaunch(SelfTestRun& run) {
  const auto inUse = label(saved()) + " is in use by another app";
  Launched first(run, failing(saved(), HotKeyError::kExists));
  first.recordSaves();
  // What is registered and what is shown differ after a failed launch: the registrar holds
  // nothing, while the controller still shows Alt+Space.
  expect(!first.registrar->active && first.controller->shortcut() == saved(),
         "A failed launch registers nothing and keeps the saved shortcut");
  expectSurfaces(first, inUse, kDictation + label(saved()) + " unavailable", "Launch, in use");

  // A state filled in by hand, with a half-loaded model and a shortcut problem at once. Microphone
  // and accessibility are granted so that only those two compete, and the model must win.
  HomeState loading;
  loading.microphone = MicrophoneAccess::granted;
  loading.accessibilityTrusted = true;
  loading.model = HomeState::Loading{kModel, 0.5};
  loading.shortcut = label(saved());
  loading.shortcutProblem = inUse;
  const auto readiness = loading.readiness();
  const auto* preparing = std::get_if<HomeState::Preparing>(&readiness);
  expect(preparing && preparing->model == "Parakeet v3" && preparing->fraction == 0.5,
         "A loading model shows before the shortcut problem");

  auto& controller = *first.controller;
  // Fixes the starting point, so that the page and capture seen after the menu item runs are known
  // to be its doing.
  expect(controller.navigation.page() == WindowPage::home && !controller.capturingShortcut(),
         "The window starts on Home with no capture");
  // expectSurfaces has just confirmed that this item exists and is enabled, so the result needs no
  // null test.
  first.itemFor("chooseAnotherShortcut")->perform();
  const MainWindow* window = controller.windows().settingsWindow();
  expect(controller.navigation.page() == WindowPage::settings && controller.capturingShortcut() && window &&
             window->isVisible(),
         "Choose another shortcut opens the window on Settings with capture started");
  controller.globalShortcut().set(ctrlAltD());
  // Comparing the whole list shows that exactly one save took place, and that it was the new
  // shortcut.
  expect(first.registrar->active == ctrlAltD() && controller.shortcut() == ctrlAltD() &&
             *first.saves == std::vector<Shortcut>{ctrlAltD()} && !controller.capturingShortcut(),
         "A successful change registers, saves, and shows the new shortcut, and ends capture");
  expectSurfaces(first, std::nullopt, kDictation + label(ctrlAltD()), "After a successful change");

  Launched retried(run, failing(saved(), HotKeyError::kExists));
  // Clearing the scripted failures stands for the other application letting go of the keys. The
  // shortcut chosen next equals the one already shown, but since nothing is registered it must be
  // tried again and not treated as unchanged.
  retried.registrar->failures.clear();
  retried.controller->globalShortcut().set(saved());
  expect(retried.registrar->active == saved(), "Choosing the saved shortcut again retries its registration");
  expectSurfaces(retried, std::nullopt, kDictation + label(saved()), "After a retry of the same shortcut");

  // A code other than kExists must give the general wording, "Alt+Space could not be turned on",
  // without blaming another app.
  Launched other(run, failing(saved(), kOtherFailure));
  expectSurfaces(other, label(saved()) + " could not be turned on",
                 kDictation + label(saved()) + " unavailable", "Launch, other failure");
  run.pass(
      "shortcut at launch \u2014 in use or could not be turned on, named on Home, the tray menu, and "
      "Settings; "
      "Choose another shortcut opens Settings with capture; a later success or a retry clears it");
}

// One controller goes through the whole sequence, each step starting from the registration and
// problem the previous one left, so the steps cannot be reordered freely.
void checkOnChange(SelfTestRun& run) {
  Launched launched(run, failing(superK(), HotKeyError::kExists));
  launched.recordSaves();
  auto& controller = *launched.controller;
  auto& registrar = *launched.registrar;
  const auto working = kDictation + label(saved());
  expectSurfaces(launched, std::nullopt, working, "A working launch");

  // Capture is switched on by hand; otherwise the later check that a failed change leaves it open
  // would have nothing to observe.
  controller.capturingShortcut.set(true);
  controller.globalShortcut().set(superK());
  expect(registrar.active == saved() && controller.shortcut() == saved() && launched.saves->empty(),
         "A failed change keeps " + label(saved()) + " registered, shown, and saved");
  expect(controller.capturingShortcut(), "A failed change leaves capture open for another try");
  // Unlike after a failed launch, the dictation item keeps its plain title, because Alt+Space
  // still works; only the problem text mentions the refused shortcut.
  expectSurfaces(launched,
                 label(superK()) + " is in use by another app \u00B7 " + label(saved()) + " still works",
                 working, "Change, in use");

  // The problem from the first failure is still showing, so this also checks that the latest
  // attempt replaces it.
  registrar.fail(ctrlAltD(), kOtherFailure);
  controller.globalShortcut().set(ctrlAltD());
  expect(registrar.active == saved() && controller.shortcut() == saved(),
         "A second failed change still keeps " + label(saved()));
  expectSurfaces(launched,
                 label(ctrlAltD()) + " could not be turned on \u00B7 " + label(saved()) + " still works",
                 working, "Change, other failure");

  // superK() was refused earlier and must now be accepted. The save list then holds it alone,
  // which also shows that neither failed change saved anything.
  registrar.failures.clear();
  controller.globalShortcut().set(superK());
  expect(registrar.active == superK() && controller.shortcut() == superK() &&
             *launched.saves == std::vector<Shortcut>{superK()},
         "A later successful change registers and saves the new shortcut");
  expectSurfaces(launched, std::nullopt, kDictation + label(superK()),
                 "After a failed change, a successful one");

  // A fresh failure puts a problem on show while superK() stays registered. Choosing superK()
  // again must clear that problem without a new registration.
  registrar.fail(ctrlAltD(), HotKeyError::kExists);
  controller.globalShortcut().set(ctrlAltD());
  // Read after the refused attempt, so the comparison holds whether or not the registrar counts
  // failures.
  const int registrations = registrar.registrations;
  controller.globalShortcut().set(superK());
  expect(registrar.registrations == registrations && registrar.active == superK(),
         "Choosing the working shortcut again does not register it twice");
  expectSurfaces(launched, std::nullopt, kDictation + label(superK()), "Back to the working shortcut");
  run.pass(
      "shortcut on change \u2014 the working shortcut stays registered, saved, and shown; the problem names "
      "both; a later success clears it");
}

// Real grabs on the X server, each hot key over a connection of its own as another
// application's would be.
void checkRealHotKeys(SelfTestRun& run) {
  const auto all = mods::kControl | mods::kOption | mods::kShift | mods::kCommand;
  const auto held = shortcutFor(all, XK_F9);
  const auto working = shortcutFor(all, XK_F8);
  // X refuses a key grab when a different client holds the combination. Over one shared connection
  // the two would be the same client and the conflict would not arise.
  HotKey first(platform::desktop::makeX11KeyGrabber());
  HotKey second(platform::desktop::makeX11KeyGrabber());
  // These two registrations are not wrapped in failureCode, so a HotKeyError here ends the check.
  // Both combinations must be free on the X server beforehand.
  first.registerShortcut(held);
  second.registerShortcut(working);
  // The code a registration fails with, nullopt when it succeeds.
  const auto failureCode = [](HotKey& hotKey, const Shortcut& shortcut) -> std::optional<int> {
    // Only HotKeyError is turned into a code; any other exception passes through to the caller.
    try {
      hotKey.registerShortcut(shortcut);
    } catch (const HotKeyError& error) {
      return error.code();
    }
    return std::nullopt;
  };
  const auto code = failureCode(second, held);
  expect(code == HotKeyError::kExists,
         "Registering a shortcut another registration holds fails as in use, got " +
             (code ? std::to_string(*code) : std::string("nil")));
  // code.value() depends on the expect above having confirmed that a code is present.
  const auto problem = ShortcutProblem::make(held, working, HotKeyError(code.value()));
  expect(problem.message() ==
             label(held) + " is in use by another app \u00B7 " + label(working) + " still works",
         "The real failure maps to the in-use message" + got(problem.message()));
  // The failed change must have left `working` grabbed by `second`.
  HotKey third(platform::desktop::makeX11KeyGrabber());
  // Ownership is tested by trying to take the keys: had second released working during its failed
  // change, third would succeed and the result would be nullopt.
  expect(failureCode(third, working) == HotKeyError::kExists,
         "After a failed change the working shortcut is still registered");
  run.pass(
      "HotKey \u2014 a failed change keeps the working shortcut registered, and a held shortcut reports in "
      "use");
}

}  // namespace

// Each check makes its own registrar or hot keys, so none relies on registrations left by an
// earlier one.
void checkShortcutRegistration(SelfTestRun& run) {
  checkAtLaunch(run);
  checkOnChange(run);
  checkRealHotKeys(run);
}

}  // namespace quedra::selftest
