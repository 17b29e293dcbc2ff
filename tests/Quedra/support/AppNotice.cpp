/*
 * Checks a captured log for exactly one notice with the expected text.
 */
#include "tests/Quedra/support/AppNotice.hpp"

#include <gtest/gtest.h>

namespace quedra::testing {

void expectOneAppNotice(const testing_support::LogCapture& capture, const std::string& category,
                        const std::string& message) {
  const auto records = capture.records();
  // Stops before indexing an empty list, but returns only from this helper; the caller goes on.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subsystem, "local.quedra.app");
  EXPECT_EQ(records[0].category, category);
  EXPECT_EQ(records[0].level, platform::LogLevel::notice);
  EXPECT_EQ(records[0].message, message);
}

}  // namespace quedra::testing
