// Moments for the statistics tests, written as UTC calendar times.
#pragma once

#include <chrono>

#include "platform/core/Date.hpp"

namespace quedra::testing {

inline platform::Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
  using namespace std::chrono;
  const sys_seconds moment = sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute};
  return platform::Date::fromUnixSeconds(static_cast<double>(moment.time_since_epoch().count()));
}

}  // namespace quedra::testing
