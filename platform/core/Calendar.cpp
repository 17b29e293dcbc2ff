#include "platform/core/Calendar.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace platform {
namespace {

std::unique_ptr<icu::Calendar> makeCalendar(const std::string& zoneId) {
  UErrorCode status = U_ZERO_ERROR;
  auto* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId));
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone, status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

}  // namespace

Calendar Calendar::gregorian(std::string timeZoneId) { return Calendar(std::move(timeZoneId)); }

Calendar Calendar::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  zone->getID(id);
  std::string utf8;
  id.toUTF8String(utf8);
  return Calendar(utf8);
}

Calendar::Day Calendar::day(Date date) const {
  auto calendar = makeCalendar(timeZoneId_);
  if (!calendar) return {};
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(date.millisecondsSinceUnixEpoch(), status);
  Day result;
  result.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  result.month = calendar->get(UCAL_MONTH, status) + 1;
  result.day = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return {};
  return result;
}

std::optional<Date> Calendar::startOfDay(int year, int month, int day) const {
  auto calendar = makeCalendar(timeZoneId_);
  if (!calendar) return std::nullopt;
  calendar->clear();
  calendar->setLenient(true);
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month - 1);
  calendar->set(UCAL_DATE, day);
  UErrorCode status = U_ZERO_ERROR;
  const UDate millis = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Date::fromUnixSeconds(millis / 1000.0);
}

}  // namespace platform
