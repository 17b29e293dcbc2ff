/*
 * Turns a Retry-After header into seconds to wait, trying a plain number first and an HTTP date
 * when the number does not account for the whole value.
 */
#include "platform/net/RetryAfter.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace platform {
namespace {

// "EEE, dd MMM yyyy HH:mm:ss zzz" in GMT, as seconds since the epoch.
std::optional<std::time_t> httpDate(const std::string& value) {
  std::tm parts{};
  std::istringstream input(value);
  // Keeps the day and month names English whatever the global locale is.
  input.imbue(std::locale::classic());
  input >> std::get_time(&parts, "%a, %d %b %Y %H:%M:%S");
  if (input.fail()) return std::nullopt;
  std::string zone;
  input >> zone;
  if (zone != "GMT" && zone != "UTC") return std::nullopt;
  std::string rest;
  if (input >> rest) return std::nullopt;
  // Reads the fields as UTC, where mktime would apply the local time zone.
  return timegm(&parts);
}

}  // namespace

std::optional<double> retryAfter(const HttpResponse& response) {
  const auto value = response.headers.value("Retry-After");
  if (!value) return std::nullopt;
  // strtod skips leading blanks and would accept an empty value as 0, so both are kept away from
  // it.
  if (!value->empty() && !std::isspace(static_cast<unsigned char>(value->front()))) {
    char* end = nullptr;
    const double seconds = std::strtod(value->c_str(), &end);
    // "120" gives 120, while "120 s" leaves text unread and goes on to the date. Negative numbers
    // and NaN become 0.
    if (end == value->c_str() + value->size()) return std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
  }
  if (const auto date = httpDate(*value)) {
    // In doubles: the clock's nanoseconds overflow for dates past 2262.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = static_cast<double>(*date) - std::chrono::duration<double>(now).count();
    return std::max(0.0, seconds);
  }
  return std::nullopt;
}

}  // namespace platform
