/*
 * Checks that replacement rules live in one process-wide normalizer, and that text it cannot
 * process comes back unchanged. Because that state is shared, the rule test clears it before and
 * after.
 */
#include "Rivulet/TextNormalizer.hpp"

#include <gtest/gtest.h>

namespace rivulet {
namespace {

TEST(TextNormalizerTest, RuleMembersReachTheProcessWideTable) {
  auto& normalizer = TextNormalizer::shared();
  EXPECT_EQ(&normalizer, &TextNormalizer::shared());
  normalizer.clearRules();
  normalizer.addRule("Quedra App", "Quedra");
  normalizer.addRule("quedra app", "QUEDRA");
  EXPECT_EQ(normalizer.ruleCount(), 1);
  EXPECT_EQ(normalizer.normalizeSentence("open quedra app now"), "open QUEDRA now");
  EXPECT_TRUE(normalizer.removeRule("QUEDRA APP"));
  EXPECT_FALSE(normalizer.removeRule("quedra app"));
  normalizer.clearRules();
  EXPECT_EQ(normalizer.ruleCount(), 0);
}

TEST(TextNormalizerTest, NoResultFallsBackToTheInput) {
  auto& normalizer = TextNormalizer::shared();
  // 0xC3 opens a two-byte UTF-8 sequence, but a space follows, so the string is not valid UTF-8.
  const std::string invalid = "bad \xC3 byte";
  EXPECT_EQ(normalizer.normalizeSentence(invalid), invalid);
  EXPECT_EQ(normalizer.normalize(invalid), invalid);
  EXPECT_EQ(normalizer.version(), "0.3.0");
}

}  // namespace
}  // namespace rivulet
