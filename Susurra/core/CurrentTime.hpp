// The absolute time every stage timing of a transcription reads: seconds since
// 2001-01-01 on the system clock. Thread-safe.
#pragma once

#include <chrono>

#include "platform/core/Date.hpp"

namespace susurra {

inline double currentTime() {
  return platform::Date::fromTimePoint(std::chrono::system_clock::now()).secondsSinceReferenceDate;
}

}  // namespace susurra
