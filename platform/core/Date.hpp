// A moment in time as seconds since 2001-01-01 00:00:00 UTC, the form the stored
// documents use. Keeping the double itself lets a stored value read back unchanged.
#pragma once

#include <chrono>
#include <compare>

namespace platform {

struct Date {
  // Seconds between 1970-01-01 and 2001-01-01 (both UTC).
  static constexpr double kReferenceFromUnixEpoch = 978307200.0;

  double secondsSinceReferenceDate = 0;

  static Date fromUnixSeconds(double seconds) { return Date{seconds - kReferenceFromUnixEpoch}; }
  static Date fromTimePoint(std::chrono::system_clock::time_point point) {
    using Seconds = std::chrono::duration<double>;
    return fromUnixSeconds(std::chrono::duration_cast<Seconds>(point.time_since_epoch()).count());
  }

  double unixSeconds() const { return secondsSinceReferenceDate + kReferenceFromUnixEpoch; }
  double millisecondsSinceUnixEpoch() const { return unixSeconds() * 1000.0; }

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace platform
