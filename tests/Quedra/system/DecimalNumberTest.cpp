// Numbers on the command line: plain decimals only, nothing a clock or a sleep could not
// take.
#include <gtest/gtest.h>

#include "Quedra/system/DecimalNumber.hpp"

namespace quedra {
namespace {

TEST(DecimalNumberTest, ReadsPlainDecimalsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"600.0", 600.0},      {"+3", 3.0},          {"-0.5", -0.5},          {".5", 0.5},
      {"5.", 5.0},           {"1e2", 100.0},       {"2.5E-1", 0.25},        {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e300", 1e300},     {"1e999", std::nullopt}, {"0x10", std::nullopt},
      {"", std::nullopt},    {" 1", std::nullopt}, {"1 ", std::nullopt},    {"+-3", std::nullopt},
      {".", std::nullopt},   {"1e", std::nullopt}, {"soon", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decimalNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace quedra
