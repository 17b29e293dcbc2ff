/*
 * Runs start at login against a scripted login item instead of the desktop's own. A check hands
 * one item to one or more controllers, then compares the item's call counters with the state and
 * message a controller shows. Because the item outlives a simulated launch, its status and
 * counters carry over to the next one, so the order of steps inside a check matters. Checks share
 * no items, so none depends on another having run. The Home checklist check needs no item: it
 * builds page states directly.
 */
#include "Quedra/selftest/checks/StartAtLoginChecks.hpp"

#include <memory>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/StartAtLogin.hpp"
#include "Quedra/selftest/doubles/ScriptedLoginItem.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/system/ProcessArguments.hpp"

namespace quedra::selftest {
namespace {

using State = LaunchAtLoginState;
using Status = LaunchAtLoginStatus;

// Used both to inject the failure and to build the expected message, so the check proves that the
// reason itself reaches the user behind the fixed prefix.
constexpr const char* kInjectedFailure = "Injected registration failure";

// One launch of the application: a fresh controller that reads the shared item.
std::unique_ptr<Controller> launch(const std::shared_ptr<ScriptedLoginItem>& item) {
  expect(selfTestSwitchIsOn(), "Simulated launches need the process to run with --self-test");
  auto controller = std::make_unique<Controller>(nullptr, nullptr, nullptr);
  // The scripted item must be in place before readAtLaunch, or the first read would not come from
  // it and the counters would prove nothing.
  controller->services().launchAtLoginService = item;
  controller->startAtLogin().readAtLaunch();
  return controller;
}

// The action of the Home row and the settings card: on exactly when it is off.
void switchFromPage(Controller& controller) {
  // Only off leads to a turn-on. Both on and needs approval give attempt(false), so using the
  // action on a pending item unregisters it instead of registering it again.
  controller.startAtLogin().attempt(controller.launchAtLogin() == State::off);
}

// Four statuses collapse to three states: not registered and not found both show as off. A new
// item per row keeps one row's status out of the next.
void checkStatusMapping(SelfTestRun& run) {
  const struct {
    Status status;
    State state;
    const char* name;
  } cases[] = {{Status::enabled, State::on, "enabled"},
               {Status::requiresApproval, State::needsApproval, "requires approval"},
               {Status::notRegistered, State::off, "not registered"},
               {Status::notFound, State::off, "not found"}};
  for (const auto& row : cases) {
    auto item = std::make_shared<ScriptedLoginItem>();
    item->statusValue = row.status;
    // The controller is a temporary that lives until the end of this statement, long enough for
    // its state to be read.
    expect(launch(item)->launchAtLogin() == row.state,
           std::string("A login item reported ") + row.name + " must show its state");
  }
  run.pass("launch at login state — each reported status maps to on, off, or needs approval");
}

// Follows one item through three launches. registerCount goes 0, then 1 at the user's turn-on, and
// stays 1 through both later launches; unregisterCount becomes 1 at the turn-off.
void checkLaunchesNeverRegister(SelfTestRun& run) {
  auto item = std::make_shared<ScriptedLoginItem>();
  auto first = launch(item);
  expect(item->registerCount == 0 && first->launchAtLogin() == State::off && !first->launchAtLoginMessage(),
         "The first launch registers nothing and shows the state the desktop reports");
  switchFromPage(*first);
  expect(item->registerCount == 1 && first->launchAtLogin() == State::on && !first->launchAtLoginMessage(),
         "The user's turn-on registers once and shows on");
  // Showing on while registerCount is still 1 proves that the state was read from the item and not
  // gained by registering again.
  auto second = launch(item);
  expect(item->registerCount == 1 && second->launchAtLogin() == State::on,
         "A later launch never registers again");
  second->startAtLogin().attempt(false);
  expect(item->unregisterCount == 1 && second->launchAtLogin() == State::off,
         "Turning it off unregisters once and shows off");
  auto third = launch(item);
  expect(item->registerCount == 1 && third->launchAtLogin() == State::off,
         "After the user turns it off, no later launch turns it back on");
  run.pass("launches never register — start at login changes only when the user switches it");
}

void checkFailedTurnOn(SelfTestRun& run) {
  auto item = std::make_shared<ScriptedLoginItem>();
  item->registerFailure = kInjectedFailure;
  auto first = launch(item);
  first->startAtLogin().attempt(true);
  const auto message = first->launchAtLoginMessage();
  // The count is 1 although registration failed: the item counts attempts, not successes, which is
  // what lets the next step detect a hidden retry.
  expect(item->registerCount == 1 && first->launchAtLogin() == State::off &&
             message == std::string("Could not change start at login: ") + kInjectedFailure,
         "A failed turn-on stays off and shows its failure, got '" + message.value_or("-") + "'");
  // The injected failure is still set here, so a retry at launch would show as a second attempt
  // even though it could not succeed.
  auto second = launch(item);
  expect(item->registerCount == 1 && second->launchAtLogin() == State::off,
         "No later launch retries a failed turn-on");
  item->registerFailure.reset();
  second->startAtLogin().attempt(true);
  expect(item->registerCount == 2 && second->launchAtLogin() == State::on && !second->launchAtLoginMessage(),
         "After a failed turn-on the user can still turn it on");
  run.pass(
      "failed turn-on — the failure is shown, no launch retries it, and the user's own turn-on still "
      "registers");
}

void checkNeedsApproval(SelfTestRun& run) {
  auto item = std::make_shared<ScriptedLoginItem>();
  item->statusValue = Status::requiresApproval;
  auto pending = launch(item);
  expect(pending->launchAtLogin() == State::needsApproval && item->registerCount == 0,
         "A launch reads needs approval and registers nothing");
  // Calls attempt(true) directly, because the page action would unregister from this state. The
  // registration goes through, but the status stays pending, so the absence of a message matters
  // as much as the state.
  pending->startAtLogin().attempt(true);
  expect(item->registerCount == 1 && pending->launchAtLogin() == State::needsApproval &&
             !pending->launchAtLoginMessage(),
         "Turning on while the desktop needs approval shows no failure and stays in needs approval");
  pending->services().launchAtLoginService->openLoginItemsSettings();
  expect(item->openCount == 1, "The needs-approval button opens the login items once");
  // Setting the status on the item stands for a change made outside the application. The
  // controller shows it only once readAtLaunch runs again, here serving as a refresh.
  item->statusValue = Status::enabled;
  pending->startAtLogin().readAtLaunch();
  expect(pending->launchAtLogin() == State::on, "A status changed outside Quedra shows after a refresh");

  // A second item starts with its counters at zero; the first has already counted a registration.
  auto other = std::make_shared<ScriptedLoginItem>();
  other->statusValue = Status::requiresApproval;
  auto awaiting = launch(other);
  switchFromPage(*awaiting);
  expect(other->unregisterCount == 1 && other->registerCount == 0 &&
             awaiting->launchAtLogin() == State::off && !awaiting->launchAtLoginMessage(),
         "Turning off an item awaiting approval unregisters it and shows off");
  switchFromPage(*awaiting);
  expect(other->registerCount == 1 && awaiting->launchAtLogin() == State::on,
         "The same action turns it back on");
  run.pass(
      "needs approval — the state, the login items button, a refresh that picks up a change made elsewhere, "
      "and "
      "turning a pending item off");

  // unregisterCount is 1 here, so a turn-off reaches the item even when the state is already off.
  auto off = std::make_shared<ScriptedLoginItem>();
  auto idle = launch(off);
  idle->startAtLogin().attempt(false);
  expect(off->unregisterCount == 1 && idle->launchAtLogin() == State::off && !idle->launchAtLoginMessage(),
         "Turning off an item that is already off shows no failure");
}

// Fills everything but start at login with finished values, so a difference in the checklist
// between two results can come only from the argument.
HomeState completeHome(State launchAtLogin) {
  HomeState state;
  state.microphone = MicrophoneAccess::granted;
  state.accessibilityTrusted = true;
  state.model = HomeState::Loaded{"parakeet-tdt-0.6b-v3"};
  state.shortcut = "Alt+Space";
  state.newestTranscript = "Hello";
  state.launchAtLogin = launchAtLogin;
  return state;
}

void checkHomeChecklist(SelfTestRun& run) {
  for (const auto& [state, name] : {std::pair{State::on, "on"}, std::pair{State::off, "off"},
                                    std::pair{State::needsApproval, "needsApproval"}}) {
    expect(!completeHome(state).showsChecklist(),
           std::string("With the four items done, the checklist hides whatever start at login shows (") +
               name + ")");
  }
  // Clears a single item of a finished page. Without this half, a checklist that never showed at
  // all would pass the loop above.
  HomeState incomplete = completeHome(State::off);
  incomplete.newestTranscript.reset();
  expect(incomplete.showsChecklist(),
         "A missing required item keeps the checklist open whatever start at login shows");
  run.pass("Home checklist — start at login never keeps the checklist open or hides it");
}

}  // namespace

void checkStartAtLogin(SelfTestRun& run) {
  checkStatusMapping(run);
  checkLaunchesNeverRegister(run);
  checkFailedTurnOn(run);
  checkNeedsApproval(run);
  checkHomeChecklist(run);
}

}  // namespace quedra::selftest
