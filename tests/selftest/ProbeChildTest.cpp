// Child copies of the application as the ownership check drives them: a holding probe gives
// its lock back when the check closes its input, and a hung child fails instead of hanging.
#include <gtest/gtest.h>

#include "Quedra/selftest/harness/ProbeChild.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/system/InstanceOwnership.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::selftest {
namespace {

constexpr double kPatience = 60;

TEST(ProbeChildTest, AHoldingProbeGivesTheLockBackWhenItsInputCloses) {
  testing_support::TemporaryDirectory folder;
  const auto lock = folder.path() / "instance.lock";
  ProbeChild holder({QUEDRA_EXECUTABLE, "--ownership-probe", lock.string(), "600.0"});
  ASSERT_EQ(holder.firstLine(kPatience), "acquired");
  EXPECT_TRUE(std::holds_alternative<InstanceOwnership::AlreadyRunning>(InstanceOwnership::acquire(lock)));
  holder.closeInput();
  holder.waitForExit(kPatience);
  EXPECT_TRUE(std::holds_alternative<InstanceOwnership::Acquired>(InstanceOwnership::acquire(lock)));
}

TEST(ProbeChildTest, AChildThatNeverAnswersFailsTheWaitAndIsKilled) {
  ProbeChild silent({"/bin/sleep", "600"});
  EXPECT_THROW(silent.firstLine(0.2), SelfTestFailure);
  EXPECT_THROW(silent.waitForExit(0.2), SelfTestFailure);
  silent.kill();
  silent.waitForExit(kPatience);
  EXPECT_FALSE(silent.running());
}

}  // namespace
}  // namespace quedra::selftest
