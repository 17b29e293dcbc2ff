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

}  // namespace
}  // namespace platform::detail
