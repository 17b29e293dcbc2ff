/*
 * Reads the process's resident memory and formats numbers in two ways: display() gives rounded
 * text with binary units for people, shortestDecimal() keeps the exact double for programs that
 * read it back. The functions share no state, and a failed reading travels as an empty optional
 * until display() words it.
 */
#include "Quedra/system/MemoryReading.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quedra {

std::string MemoryReading::display() const {
  if (!bytes) return "unavailable";
  const double value = *bytes;
  // Converting a double outside the int64 range is undefined, so the limit sits just under 2^63,
  // about 9.22e18. NaN and infinities are refused here as well.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return "unavailable";
  const auto count = static_cast<std::int64_t>(value);
  const double magnitude = std::fabs(static_cast<double>(count));
  char text[64];
  if (magnitude < 1024) {
    std::snprintf(text, sizeof text, "%" PRId64 " %s", count, count == 1 || count == -1 ? "byte" : "bytes");
    return text;
  }
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double scaled = static_cast<double>(count) / 1024;
  int unit = 0;
  // Index 5 is the last unit, so larger values stay in EB. 1610612736 bytes go through 1572864 KB
  // and 1536 MB to 1.5, printed as "1.50 GB".
  while (std::fabs(scaled) >= 1024 && unit < 5) {
    scaled /= 1024;
    ++unit;
  }
  const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f %s", decimals, scaled, kUnits[unit]);
  return text;
}

std::optional<double> readPhysicalFootprint() {
  const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  char buffer[128];
  // One byte is held back for the terminator that strtoull needs.
  const ssize_t length = ::read(descriptor, buffer, sizeof buffer - 1);
  ::close(descriptor);
  if (length <= 0) return std::nullopt;
  buffer[length] = '\0';
  // Fields: total program size, resident set size, ... (in pages).
  char* end = nullptr;
  // Called only to move `end` past the first field, so the next call reads the second. "5000 1200"
  // with 4096-byte pages gives 1200 * 4096 = 4915200 bytes.
  std::strtoull(buffer, &end, 10);
  const unsigned long long resident = std::strtoull(end, &end, 10);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return std::nullopt;
  return static_cast<double>(resident) * static_cast<double>(pageSize);
}

std::string shortestDecimal(double value) {
  char text[64];
  // Plain digits between 1e-4 and 1e16, an exponent outside, as the bench's readers expect.
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  // Without a precision argument to_chars writes the fewest digits that restore the same double.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                          plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string result(text, error == std::errc() ? end : text);
  // Marks whole numbers as decimals: 1048576 becomes "1048576.0". Infinities and NaN are left
  // without a suffix.
  if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

}  // namespace quedra
