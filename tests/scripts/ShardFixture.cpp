// Cases the shard runner's test runs, one for each way a test can end: passing, failing,
// skipping, ending the process, reading the environment CTest gives it, and spoiling the
// process's exit after every test passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Ends, Passes) { SUCCEED(); }

TEST(Ends, Fails) { EXPECT_EQ(1 + 1, 3) << "the failure's own message"; }

TEST(Ends, Skips) { GTEST_SKIP() << "nothing to do here"; }

TEST(Ends, Crashes) { std::abort(); }

TEST(Ends, RunsAfterACrash) { SUCCEED(); }

// Only this case's registration sets the variable: others sharing its binary must not see it.
TEST(Environment, SeesItsOwnChange) {
  const char* value = std::getenv("SHARD_FIXTURE");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value), "base+own");
}

TEST(Environment, SeesOnlyTheCommonOne) {
  const char* value = std::getenv("SHARD_FIXTURE");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value), "base");
}

// Passes, but the process then exits with an error, as a leak report at exit makes it.
TEST(Exit, SpoilsTheExit) {
  std::atexit([] { _exit(23); });
}

}  // namespace
