// What the check groups of one self-test run share: where "PASS: " lines go, the run's
// teardown, and the objects one group hands to a later one. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "Quedra/selftest/harness/Teardown.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {
class Controller;
struct DeliveryDependencies;
}  // namespace quedra

namespace quedra::selftest {

class ApplicationShell;
struct TestController;

// The fixed "now" of checks that need one: 2026-09-02 00:00:00 UTC.
inline constexpr platform::Date kTestNow{810000000};

struct SelfTestRun {
  explicit SelfTestRun(std::ostream& output) : out(output) {}

  // Prints "PASS: " and `line`, flushed at once so that a later crash keeps it.
  void pass(const std::string& line);

  std::ostream& out;
  Teardown teardown;
  // The controller of the completion-path delivery checks; later groups keep using it.
  std::shared_ptr<Controller> completionController;
  // The same controller with its doubles, for the checks that dictate through it.
  std::shared_ptr<TestController> completion;
  // Applied to every scripted delivery once its doubles are in, and to every test
  // controller once its doubles are in. Empty in a user's run; a test breaks a service
  // through them to see the checks that depend on it fail.
  std::function<void(DeliveryDependencies&)> adjustDelivery;
  std::function<void(TestController&)> adjustController;
  // The running application's delegate; absent when no delegate runs the self-test.
  ApplicationShell* shell = nullptr;
  // The application's executable, which the ownership check starts copies of: the running
  // one in a user's run; a test binary points it at the built application.
  std::filesystem::path application = platform::paths::executable();
};

}  // namespace quedra::selftest
