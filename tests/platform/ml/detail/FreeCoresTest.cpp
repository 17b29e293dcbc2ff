#include <gtest/gtest.h>

#include <thread>

#include "platform/ml/detail/FreeCores.hpp"

namespace platform::detail {
namespace {

TEST(FreeCoresTest, OtherProcessesBusyTimeTakesCoresAway) {
  struct Case {
    const char* name;
    double machineBusy;
    double ownBusy;
    double wall;
    int expected;
  };
  const Case cases[] = {
      {"idle machine", 0.0, 0.0, 1.0, 8},
      {"only this process busy, spinning threads included", 7.5, 7.5, 1.0, 8},
      {"four busy processes", 8.0, 4.0, 1.0, 4},
      {"half a core rounds to the nearest", 2.6, 0.0, 2.0, 7},
      {"more busy processes than cores", 20.0, 1.0, 1.0, 1},
      {"own time above the machine's from tick rounding", 1.0, 1.2, 1.0, 8},
      {"empty interval", 5.0, 0.0, 0.0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(freeCoresOver(8, c.machineBusy, c.ownBusy, c.wall), c.expected) << c.name;
  }
}

TEST(FreeCoresTest, ReadingsStayWithinTheMachinesCores) {
  FreeCores cores;
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(cores.now(), hardware) << "all cores before a first interval";
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const int later = cores.now();
  EXPECT_GE(later, 1);
  EXPECT_LE(later, hardware);
}

}  // namespace
}  // namespace platform::detail
