#include <gtest/gtest.h>

#include <optional>

#include "platform/ml/detail/ThreadCountGate.hpp"

namespace platform::detail {
namespace {

TEST(ThreadCountGateTest, OverlappingCallsShareTheFirstCountAndAnIdleGateTakesANewOne) {
  ThreadCountGate gate;
  int asked = 0;
  const auto choose = [&](int count) {
    return [&asked, count] {
      ++asked;
      return count;
    };
  };
  std::optional<ThreadCountGate::Pass> first(std::in_place, gate, choose(4));
  EXPECT_EQ(first->threads(), 4);
  {
    const ThreadCountGate::Pass second(gate, choose(2));
    EXPECT_EQ(second.threads(), 4) << "a call that overlaps takes the running count";
    first.reset();
    const ThreadCountGate::Pass third(gate, choose(1));
    EXPECT_EQ(third.threads(), 4) << "the count stays while any call runs";
  }
  EXPECT_EQ(asked, 1);
  const ThreadCountGate::Pass later(gate, choose(2));
  EXPECT_EQ(later.threads(), 2) << "once idle, the next call chooses";
  EXPECT_EQ(asked, 2);
}

TEST(ThreadCountGateTest, ACallLimitedToOneThreadNeitherTakesNorBindsTheCount) {
  ThreadCountGate gate;
  const auto choose = [](int count) { return [count] { return count; }; };
  {
    const ThreadCountGate::Pass alone(gate, choose(4), 1);
    EXPECT_EQ(alone.threads(), 1);
    const ThreadCountGate::Pass next(gate, choose(4));
    EXPECT_EQ(next.threads(), 4) << "the one-thread call left the gate idle";
    const ThreadCountGate::Pass another(gate, choose(3), 1);
    EXPECT_EQ(another.threads(), 1) << "nor does it take the running count";
  }
  const ThreadCountGate::Pass later(gate, choose(2));
  EXPECT_EQ(later.threads(), 2) << "the gate went idle with the last call that held it";
}

TEST(ThreadCountGateTest, ACallTakesItsModelsCountOrTheCallersRaiseWithinTheCallersLimitAndTheFreeCores) {
  struct Case {
    int configured, raise, limit, freeCores, idleCores, expected;
  };
  const Case cases[] = {
      {4, 0, 0, 8, 8, 4},                       // no limit: the model's count
      {4, 0, 1, 8, 8, 1},                       // one of four windows at once on four free cores
      {4, 0, 2, 8, 8, 2},  {2, 0, 3, 8, 8, 2},  // a limit never raises the model's count
      {4, 0, 2, 1, 1, 1},                       // the free cores bound it too
      {4, 0, -1, 3, 3, 3},                      // a limit below 1 is none
      {4, 0, 0, 0, 0, 1},  {4, 0, 0, 8, 2, 4},  // a raised thread preempts: its model's count
      {4, 8, 0, 8, 8, 8},                       // a lone call a user waits for takes the idle cores
      {4, 8, 0, 6, 6, 6},  {4, 8, 5, 8, 8, 5},  // within the free cores and within a limit
      {4, 8, 0, 8, 3, 4},                       // a raised thread's raise takes only idle cores
      {4, 2, 0, 8, 8, 4},                       // a raise never lowers the model's count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threadsForCall(c.configured, c.raise, c.limit, c.freeCores, c.idleCores), c.expected)
        << c.configured << " configured, raise " << c.raise << ", limit " << c.limit << ", " << c.freeCores
        << " free, " << c.idleCores << " idle";
  }
}

}  // namespace
}  // namespace platform::detail
