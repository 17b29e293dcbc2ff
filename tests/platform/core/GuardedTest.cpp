// A value behind its own mutex: changes from several threads through `modify` all land.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Guarded.hpp"

namespace platform {
namespace {

TEST(GuardedTest, ReadsCopyAndExchangeGivesTheValueReplaced) {
  Guarded<std::string> text("first");
  std::string copy = text.get();
  // The copy is changed outside the guard, so the text inside must still read "first".
  copy += " changed";
  EXPECT_EQ(text.get(), "first");
  EXPECT_EQ(text.exchange("second"), "first");
  text.set("third");
  EXPECT_EQ(text.get(), "third");
}

TEST(GuardedTest, ConcurrentModificationsCombine) {
  Guarded<std::vector<int>> values;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  {
    // The jthreads join when this block closes, so the read after it sees all 4 * 500 = 2000
    // appends.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&values, t] {
        // A get followed by a set could lose an append made by another thread in between; modify
        // makes the change in one step.
        for (int i = 0; i < kEach; ++i) values.modify([&](std::vector<int>& list) { list.push_back(t); });
      });
    }
  }
  const std::vector<int> all = values.get();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(std::count(all.begin(), all.end(), t), kEach);
}

}  // namespace
}  // namespace platform
