/*
 * Tests the decision to start an updater apart from the menu that offers it. The first part gives
 * SoftwareUpdater one valid set of bundle information and several that lack something; the second
 * hands a scripted updater to a real controller and follows the menu item as an update appears and
 * goes. The last part reads the version details of the running build.
 */
#include "Quedra/selftest/checks/UpdaterHookChecks.hpp"

#include <memory>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/system/SoftwareUpdater.hpp"
#include "platform/core/BundleInfo.hpp"

namespace quedra::selftest {
namespace {

using platform::DefaultsDictionary;

constexpr const char* kCheckTitle = "Check for Updates\u2026";

// Stands in for a real updater: the test sets `pending` to play a waiting update and reads
// `checks` to see that a request arrived. An empty `pending` means that no update waits.
class ScriptedUpdater final : public Updater {
 public:
  std::optional<std::string> pendingUpdateVersion() const override { return pending; }
  void checkForUpdates() override { ++checks; }
  long long checks = 0;
  std::optional<std::string> pending;
};

DefaultsDictionary releaseInfo() {
  return {{SoftwareUpdater::kFeedURLKey, std::string("https://updates.example.com/updates.xml")},
          {SoftwareUpdater::kPublicKeyKey, std::string("bWFkZS11cCBzaWduaW5nIGtleSBmb3IgdGVzdHMhIQ==")}};
}

// insert_or_assign replaces the value releaseInfo already holds, where insert would keep it; the
// other key stays valid, so a refusal can be traced to this one.
DefaultsDictionary releaseWith(const std::string& key, const std::string& value) {
  auto info = releaseInfo();
  info.insert_or_assign(key, platform::DefaultsValue(value));
  return info;
}

void checkStartRules() {
  const struct {
    std::optional<DefaultsDictionary> info;
    bool starts;
    const char* message;
  } cases[] = {
      {releaseInfo(), true, "A release bundle starts the updater"},
      {DefaultsDictionary{{"CFBundleIdentifier", std::string("local.quedra.app")}}, false,
       "Bundle information without a feed does not start the updater"},
      {releaseWith(SoftwareUpdater::kFeedURLKey, "http://updates.example.com/updates.xml"), false,
       "A feed that is not HTTPS does not start the updater"},
      {releaseWith(SoftwareUpdater::kPublicKeyKey, ""), false,
       "A feed without a public key does not start the updater"},
      {std::nullopt, false, "A build without bundle information does not start the updater"},
  };
  for (const auto& row : cases) expect(SoftwareUpdater::isConfigured(row.info) == row.starts, row.message);
}

std::shared_ptr<MenuItem> updateItem(const Menu& menu) {
  for (const auto& item : menu.items())
    if (item->action == "checkForUpdates") return item;
  return nullptr;
}

// Called while the failure text is built, which happens before `expect` tests the item, so null
// has to be handled.
std::string titleOf(const std::shared_ptr<MenuItem>& item) {
  return item ? "'" + item->title + "'" : "'nil'";
}

void checkUpdateItem() {
  // The test keeps its own shared pointer, so it can change and read the updater the controller
  // was given.
  auto updater = std::make_shared<ScriptedUpdater>();
  Controller controller(nullptr, nullptr, updater);
  auto& builder = controller.statusMenu().builder();
  const auto menu = builder.build();
  const auto item = updateItem(*menu);
  expect(item && item->title == kCheckTitle && item->enabled,
         "With an updater the menu offers an enabled Check for Updates\u2026, got " + titleOf(item));
  expect(!menu->items().empty() && menu->items().back()->action == "quit",
         "Quit Quedra stays the last menu item");
  controller.checkForUpdates();
  expect(updater->checks == 1, "Check for Updates\u2026 runs the updater's check" + got(updater->checks));
  updater->pending = "0.20.0";
  // The item was looked up once and is read again after each refresh, so menuNeedsUpdate has to
  // change its title in place.
  builder.menuNeedsUpdate(*menu);
  expect(item->title == "Update to Quedra 0.20.0\u2026" && item->action == "checkForUpdates",
         "A waiting update renames the item and keeps its action, got " + titleOf(item));
  updater->pending.reset();
  builder.menuNeedsUpdate(*menu);
  expect(item->title == kCheckTitle,
         "When the update session ends the item reads Check for Updates\u2026 again, got " + titleOf(item));

  // The menu built here is a temporary that lives until the end of the full expression, long
  // enough for updateItem to walk it.
  Controller plain(nullptr, nullptr, nullptr);
  expect(!updateItem(*plain.statusMenu().builder().build()),
         "Without an updater the menu offers no update item");
  expect(!SoftwareUpdater::makeIfConfigured(platform::BundleInfo::main()),
         "This build carries no update framework, so no updater starts");
}

void checkVersionKeys() {
  const auto bundle = platform::BundleInfo::main();
  // Both values can be absent, so a missing one and an empty one fail alike; the presence test
  // comes first to keep the dereference valid.
  expect(bundle.shortVersion && !bundle.shortVersion->empty(), "The build names its release version");
  expect(bundle.buildRevision && !bundle.buildRevision->empty(), "The build carries its build revision");
}

}  // namespace

void checkUpdaterHook(SelfTestRun& run) {
  checkStartRules();
  checkUpdateItem();
  checkVersionKeys();
  run.pass(
      "updater starts only from a release build's information, Check for Updates\u2026 runs it, and the "
      "build names its version and revision");
}

}  // namespace quedra::selftest
