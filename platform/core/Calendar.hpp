// A Gregorian calendar in one time zone (ICU underneath; g++ 12 has no time-zone database).
// Thread-compatible: each call builds its own ICU calendar, so copies may be used freely.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Date.hpp"

namespace platform {

class Calendar {
 public:
  struct Day {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    friend bool operator==(const Day&, const Day&) = default;
  };

  // Gregorian in the named IANA zone ("America/Los_Angeles"); an unknown name gives UTC.
  static Calendar gregorian(std::string timeZoneId);
  // Gregorian in the machine's current zone (TZ, else /etc/localtime), read at each call.
  static Calendar current();

  const std::string& timeZoneId() const { return timeZoneId_; }

  // The calendar day `date` falls on.
  Day day(Date date) const;

  // The moment the given day starts. Out-of-range fields roll over the way the calendar
  // counts (month 13 is January of the next year); nullopt only if the calendar fails.
  std::optional<Date> startOfDay(int year, int month, int day) const;

 private:
  explicit Calendar(std::string timeZoneId) : timeZoneId_(std::move(timeZoneId)) {}
  std::string timeZoneId_;
};

}  // namespace platform
