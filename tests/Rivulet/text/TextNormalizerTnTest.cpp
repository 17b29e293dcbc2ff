/*
 * Checks the opposite direction, from written text to spoken words, for whole sentences and for
 * single expressions, with unreadable input returned as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/text/TextNormalizer.hpp"

namespace rivulet {
namespace {

TEST(TextNormalizerTnTest, WrittenSentencesComeBackAsTheWordsAVoiceReads) {
  const auto& normalizer = TextNormalizer::shared();
  EXPECT_TRUE(normalizer.isTnAvailable());
  EXPECT_EQ(
      normalizer.tnNormalizeSentence("Dr. Smith paid $4.50 on 3/14/2024 at 10:30am for 2 kg of apples"),
      "doctor Smith paid four dollars fifty cents on march fourteenth twenty twenty four at ten thirty AM "
      "for two kilograms of apples");
  EXPECT_EQ(normalizer.tnNormalize("  3/4  "), "three quarters");
  EXPECT_EQ(normalizer.tnNormalize("nothing to read"), "nothing to read");
  const std::string invalid = "bad \xC3 byte $5";
  // One malformed byte returns the whole sentence untouched, so even the valid "$5" is not spelled
  // out.
  EXPECT_EQ(normalizer.tnNormalizeSentence(invalid), invalid);
}

}  // namespace
}  // namespace rivulet
