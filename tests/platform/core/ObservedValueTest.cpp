// A value that reports its assignments to a callback: every one, or only the changes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/ObservedValue.hpp"

namespace platform {
namespace {

using Report = std::pair<int, int>;

TEST(ObservedValueTest, AssignmentsReachTheCallbackWithTheValueBefore) {
  struct Case {
    ObservedReport report;
    std::vector<Report> expected;
  };
  // Assigns 1, 1 (no change), 2, then 2 again.
  const Case cases[] = {
      {ObservedReport::everyAssignment, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {ObservedReport::changesOnly, {{0, 1}, {1, 2}}},
  };
  for (const auto& c : cases) {
    ObservedValue<int> value(0, c.report);
    std::vector<Report> seen;
    value.setCallback([&](int previous, int current) {
      // Outside the value's lock: the callback may read it.
      EXPECT_EQ(value.get(), current);
      seen.emplace_back(previous, current);
    });
    for (const int next : {1, 1, 2, 2}) value.set(next);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(value.get(), 2);
  }
}

TEST(ObservedValueTest, WithoutACallbackTheValueStillChangesAndTheCallbackCanBeReadBack) {
  using Callback = std::function<void(std::optional<int>, int)>;
  ObservedValue<int, Callback> value(5, ObservedReport::everyAssignment);
  EXPECT_FALSE(value.callback());
  value.set(6);
  EXPECT_EQ(value.get(), 6);

  std::optional<int> previous;
  value.setCallback([&](std::optional<int> before, int) { previous = before; });
  ASSERT_TRUE(value.callback());
  value.callback()(std::nullopt, 0);
  EXPECT_FALSE(previous);
  value.set(7);
  EXPECT_EQ(previous, 6);
}

}  // namespace
}  // namespace platform
