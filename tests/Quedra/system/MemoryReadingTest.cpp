// Memory readings: their display, equality, the bench's number format and the process's
// own footprint.
#include <gtest/gtest.h>

#include "Quedra/system/MemoryReading.hpp"

namespace quedra {
namespace {

TEST(MemoryReadingTest, DisplayAndEquality) {
  // Units are steps of 1024: 12 * 1024 + 100 is 12388 bytes, about 12.1 KB, and shows as "12 KB".
  // An infinite value counts as unavailable.
  struct Case {
    MemoryReading reading;
    const char* display;
  } cases[] = {
      {MemoryReading::unavailable(), "unavailable"},
      {MemoryReading::measured(0), "0 bytes"},
      {MemoryReading::measured(1), "1 byte"},
      {MemoryReading::measured(1023), "1023 bytes"},
      {MemoryReading::measured(12 * 1024 + 100), "12 KB"},
      {MemoryReading::measured(431.5 * 1024 * 1024), "431.5 MB"},
      {MemoryReading::measured(1.25 * 1024 * 1024 * 1024), "1.25 GB"},
      {MemoryReading::measured(1.0 / 0.0), "unavailable"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reading.display(), c.display);
  EXPECT_EQ(MemoryReading::unavailable(), MemoryReading::unavailable());
  EXPECT_EQ(MemoryReading::measured(5), MemoryReading::measured(5));
  EXPECT_NE(MemoryReading::measured(5), MemoryReading::measured(6));
  // Zero bytes is a measurement, distinct from having none.
  EXPECT_NE(MemoryReading::measured(0), MemoryReading::unavailable());
}

// The sum 0.1 + 0.2 is not the double nearest to 0.3, so it needs all 17 digits to read back.
// Whole numbers gain ".0", except in exponent form.
TEST(MemoryReadingTest, ShortestDecimalReadsBackAndMarksIntegers) {
  EXPECT_EQ(shortestDecimal(1048576), "1048576.0");
  EXPECT_EQ(shortestDecimal(0.5), "0.5");
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortestDecimal(1e20), "1e+20");
}

TEST(MemoryReadingTest, ProcessFootprintIsTheResidentSize) {
  const auto bytes = readPhysicalFootprint();
  ASSERT_TRUE(bytes);
  // The size differs from run to run, so only a floor of 1 MiB is checked.
  EXPECT_GT(*bytes, 1024 * 1024);
}

}  // namespace
}  // namespace quedra
