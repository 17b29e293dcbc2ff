/*
 * Checks random generation and parsing of UUID text: one test inspects the characters of 100
 * generated values, the other compares both letter cases of one value and feeds malformed strings
 * to the parser.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/Uuid.hpp"

namespace platform {
namespace {

TEST(UuidTest, RandomIsVersionFourInUpperCaseCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = Uuid::random().string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Index 19 opens the fourth group, whose top bits 10 mark the variant, leaving 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(UuidTest, ParsesEitherCaseAndRejectsMalformedText) {
  const auto upper = Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  const auto lower = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(*upper, *lower);
  EXPECT_EQ(lower->string(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

  // In order: empty, no hyphens, one digit short, one too many, a wrong separator, a non-hex
  // digit.
  for (const char* bad : {"", "0F8FAD5BD9CB469FA16570867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950",
                          "0F8FAD5B-D9CB-469F-A165-70867728950EE", "0F8FAD5B_D9CB-469F-A165-70867728950E",
                          "GF8FAD5B-D9CB-469F-A165-70867728950E"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace platform
