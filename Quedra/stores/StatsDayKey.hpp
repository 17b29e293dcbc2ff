// Day keys ("2026-11-01") of the usage statistics, and back. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Calendar.hpp"
#include "platform/core/Date.hpp"

namespace quedra {

struct StatsDayKey {
  // The calendar day `date` falls on, as "%04d-%02d-%02d".
  static std::string key(platform::Date date, const platform::Calendar& calendar);

  // The moment the keyed day starts; nullopt for any text that `key` would not produce
  // (month 13, February 30, unpadded or signed fields, extra characters).
  static std::optional<platform::Date> date(std::string_view key, const platform::Calendar& calendar);
};

}  // namespace quedra
