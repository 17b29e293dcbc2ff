/*
 * Checks how `retryAfter` turns a header given as seconds or as a date into a delay, and when it
 * yields none.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/net/RetryAfter.hpp"

namespace platform {
namespace {

HttpResponse responseWith(const std::string& name, const std::string& value) {
  HttpResponse response;
  response.statusCode = 200;
  response.headers.add(name, value);
  return response;
}

// Formats in UTC because the text ends in GMT.
std::string httpDate(std::time_t time) {
  char buffer[64];
  std::tm parts{};
  gmtime_r(&time, &parts);
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return buffer;
}

TEST(RetryAfterTest, ReadsSecondsOrAnHttpDate) {
  const std::time_t now = std::time(nullptr);
  EXPECT_EQ(retryAfter(responseWith("Retry-After", "120")), 120.0);
  EXPECT_EQ(retryAfter(responseWith("Retry-After", "1.5")), 1.5);
  // Negative and NaN values become a zero delay, whereas text that can't be read gives no value at
  // all.
  EXPECT_EQ(retryAfter(responseWith("Retry-After", "-5")), 0.0);
  EXPECT_EQ(retryAfter(responseWith("Retry-After", "nan")), 0.0);
  EXPECT_FALSE(retryAfter(responseWith("Retry-After", " 120")));
  EXPECT_FALSE(retryAfter(responseWith("Retry-After", "soon")));
  EXPECT_FALSE(retryAfter(HttpResponse{}));
  const auto ahead = retryAfter(responseWith("Retry-After", httpDate(now + 30)));
  ASSERT_TRUE(ahead);
  // The date holds whole seconds and the clock moves on between the calls, hence the tolerance.
  EXPECT_NEAR(*ahead, 30.0, 2.0);
  EXPECT_EQ(retryAfter(responseWith("Retry-After", httpDate(now - 3600))), 0.0);
  // Past what the clock's nanoseconds can count (year 2262): still far ahead, not wrapped.
  const auto farAhead = retryAfter(responseWith("Retry-After", "Wed, 21 Oct 7015 07:28:00 GMT"));
  ASSERT_TRUE(farAhead);
  // The first number is the date's Unix time in seconds.
  EXPECT_NEAR(*farAhead, 159230129280.0 - static_cast<double>(now), 5.0);
}

}  // namespace
}  // namespace platform
