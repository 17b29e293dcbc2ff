/*
 * Checks how start at login is read, changed and shown, first through a controller with a scripted
 * login item, then on real files in a temporary folder. On the controller side the service is put
 * in place before start or attempt runs, and the shown state and message are compared with what
 * the item reports. On the file side an autostart entry is written, its status read back and the
 * entry removed, with failures arriving as LaunchAtLoginError codes.
 */
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/StartAtLogin.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"
#include "Quedra/system/MainAppLoginItem.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;
using testing::ScriptedLoginItem;

class LaunchAtLoginTest : public ControllerFixture {
 protected:
  // The service is exchanged after construction but before the caller uses the controller, so the
  // first attempt already goes to the given item. The caller may keep its own shared pointer to
  // read the item's counters.
  std::unique_ptr<Controller> controllerWith(std::shared_ptr<LaunchAtLoginService> service) {
    auto controller = makeController();
    controller->services().launchAtLoginService = std::move(service);
    return controller;
  }
};

// Starting only reads the login item: a first start leaves it off until the user asks, and
// what the user chose (on or off) stays as it is through later starts.
TEST_F(LaunchAtLoginTest, StartingReadsTheLoginItemAndNeverChangesIt) {
  struct Case {
    const char* name;
    LaunchAtLoginStatus status;
    LaunchAtLoginState shown;
  };
  for (const auto& c : {Case{"first start", LaunchAtLoginStatus::notRegistered, LaunchAtLoginState::off},
                        Case{"turned on by the user", LaunchAtLoginStatus::enabled, LaunchAtLoginState::on},
                        Case{"waiting for approval", LaunchAtLoginStatus::requiresApproval,
                             LaunchAtLoginState::needsApproval}}) {
    auto item = std::make_shared<ScriptedLoginItem>();
    item->current = c.status;
    // Two controllers over one item stand for two launches; a change made by the first would show
    // up in the second.
    for (int start = 0; start < 2; ++start) {
      auto controller = makeController();
      controller->services().launchAtLoginService = item;
      controller->start(nullptr);
      EXPECT_EQ(controller->launchAtLogin(), c.shown) << c.name;
      EXPECT_FALSE(controller->launchAtLoginMessage()) << c.name;
    }
    // The counters run over both starts, so zero here covers the second launch as well.
    EXPECT_EQ(item->registers, 0) << c.name;
    EXPECT_EQ(item->unregisters, 0) << c.name;
    EXPECT_EQ(item->current, c.status) << c.name;
  }
}

// The same code is judged by direction: 12 is quiet when registering but a failure when
// unregistering, and 6 is the other way round. Code 1 stands for an error that leaves a message.
TEST_F(LaunchAtLoginTest, ErrorCodesThatMeanAlreadyDoneLeaveNoMessage) {
  struct Case {
    bool enable;
    int code;
    bool message;
  } cases[] = {{true, 12, false}, {false, 6, false}, {true, 6, true}, {false, 12, true}, {true, 1, true}};
  for (const auto& c : cases) {
    auto item = std::make_shared<ScriptedLoginItem>();
    (c.enable ? item->registerFailure : item->unregisterFailure) = c.code;
    auto controller = controllerWith(item);
    // Start with a message in place, so the quiet cases prove that an attempt clears the old one
    // and not merely that it adds none.
    controller->launchAtLoginMessage.set("earlier failure");
    controller->startAtLogin().attempt(c.enable);
    EXPECT_EQ(controller->launchAtLoginMessage().has_value(), c.message) << c.enable << " " << c.code;
  }
}

TEST_F(LaunchAtLoginTest, StateFollowsWhatTheServiceReportsAfterTheCall) {
  auto item = std::make_shared<ScriptedLoginItem>();
  // The call succeeds, yet the item then reports that approval is needed; showing "on" just
  // because registering did not fail would be wrong.
  item->statusAfterCall = LaunchAtLoginStatus::requiresApproval;
  auto controller = controllerWith(item);
  controller->startAtLogin().attempt(true);
  EXPECT_EQ(controller->launchAtLogin(), LaunchAtLoginState::needsApproval);
  // The pages ask to unregister whenever the state is not off.
  controller->startAtLogin().attempt(controller->launchAtLogin() == LaunchAtLoginState::off);
  // The state was needsApproval, so the comparison gave false and the attempt went to unregister.
  EXPECT_EQ(item->unregisters, 1);
  EXPECT_EQ(controller->launchAtLogin(), LaunchAtLoginState::off);

  // A service that finds no item at all is shown as off, not as a state of its own.
  EXPECT_EQ(launchAtLoginState(LaunchAtLoginStatus::notFound), LaunchAtLoginState::off);
}

// No service is put in here, so the attempt works on the fixture's own loginItem, whose status
// must agree with the state shown.
TEST_F(LaunchAtLoginTest, InMemoryItemRegistersWithoutTouchingTheDesktop) {
  auto controller = makeController();
  controller->startAtLogin().attempt(true);
  EXPECT_EQ(controller->launchAtLogin(), LaunchAtLoginState::on);
  EXPECT_EQ(loginItem->status(), LaunchAtLoginStatus::enabled);
}

TEST(MainAppLoginItemTest, RegistersAndUnregistersTheAutostartEntry) {
  testing_support::TemporaryDirectory folder;
  // The entry's folder does not exist yet and the program path holds a space, so registering has
  // to create the one and quote the other.
  MainAppLoginItem item(folder / "autostart" / "quedra.desktop", "/opt/Quedra Apps/quedra");
  EXPECT_EQ(item.status(), LaunchAtLoginStatus::notRegistered);
  item.registerItem();
  item.registerItem();  // registering again is fine
  EXPECT_EQ(item.status(), LaunchAtLoginStatus::enabled);
  // Without the quotes the space would split the path into a program and an argument.
  EXPECT_NE(testing_support::readFile(item.entryFile()).find("Exec=\"/opt/Quedra Apps/quedra\"\n"),
            std::string::npos);
  item.unregisterItem();
  EXPECT_EQ(item.status(), LaunchAtLoginStatus::notRegistered);
  // Removing an entry that is already gone is reported by its own code, which lets a caller tell
  // it from a real failure.
  try {
    item.unregisterItem();
    FAIL() << "expected the not-found code";
  } catch (const LaunchAtLoginError& error) {
    EXPECT_EQ(error.code(), LaunchAtLoginError::kJobNotFound);
  }
  // An entry for another path of this Quedra (its build tree's, from before it was
  // installed) reads as on and stays as it is; one for some other program does not.
  MainAppLoginItem built(item.entryFile(), "/opt/Quedra Apps/quedra");
  built.registerItem();
  // The third argument names a second path that also counts as this program. The entry on disk
  // carries that path and not the second argument, yet it reads as enabled.
  MainAppLoginItem installed(item.entryFile(), "/usr/local/bin/quedra", "/opt/Quedra Apps/quedra");
  EXPECT_EQ(installed.status(), LaunchAtLoginStatus::enabled);
  // With neither path matching the entry, the file exists but belongs to something else and must
  // not read as on.
  EXPECT_EQ(MainAppLoginItem(item.entryFile(), "/usr/local/bin/quedra", "/usr/bin/other").status(),
            LaunchAtLoginStatus::notRegistered);
  // Removal follows the same matching, so an entry written for the other path goes too.
  installed.unregisterItem();
  EXPECT_FALSE(std::filesystem::exists(item.entryFile()));

  // A blocked folder is an operation failure with the file-system error.
  testing_support::writeFile(folder / "blocked", "");
  // A plain file sits where the folder would have to be, so no entry can be created below it.
  MainAppLoginItem blocked(folder / "blocked" / "quedra.desktop", "/usr/bin/quedra");
  try {
    blocked.registerItem();
    FAIL() << "expected a failure";
  } catch (const LaunchAtLoginError& error) {
    EXPECT_EQ(error.code(), LaunchAtLoginError::kOperationFailed);
  }
}

}  // namespace
}  // namespace quedra
