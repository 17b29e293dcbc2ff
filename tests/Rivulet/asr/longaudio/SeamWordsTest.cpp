#include <gtest/gtest.h>

#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet {
namespace {

using Tokens = std::vector<FrameToken>;

// Ids of the pieces the cases use.
enum : std::int64_t {
  kThe = 1,
  kTheCapital,
  kTheUpper,
  kCat,
  kHello,
  kHelloCapital,
  kStop,
  kSecond,
  kSecondUpper
};

const Vocabulary& vocabulary() {
  static const Vocabulary pieces = {{kThe, "\u2581the"},
                                    {kTheCapital, "\u2581The"},
                                    {kTheUpper, "\u2581THE"},
                                    {kCat, "\u2581cat"},
                                    {kHello, "\u2581hello"},
                                    {kHelloCapital, "\u2581Hello"},
                                    {kStop, "."},
                                    {kSecond,
                                     "\u2581"
                                     "2nd"},
                                    {kSecondUpper,
                                     "\u2581"
                                     "2ND"}};
  return pieces;
}

// The recognizer's overlap: words up to 25 frames apart count as one seam.
constexpr double kOverlap = 2.0;

FrameToken at(std::int64_t token, std::int64_t frame, float confidence = 0.9f) {
  return {token, frame, confidence, 1};
}

using testing::idsOf;

TEST(SeamWordsTest, CapitalisedRepeatsAtSeamsCollapseToTheLowerCaseWord) {
  struct Case {
    const char* name;
    Tokens tokens;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {"the, The 0.4 s later", {at(kThe, 0), at(kTheCapital, 5)}, {kThe}},
      {"The, the", {at(kTheCapital, 0), at(kThe, 5)}, {kThe}},
      {"sentence end", {at(kHelloCapital, 0), at(kStop, 2), at(kHello, 5)}, {kHelloCapital, kStop, kHello}},
      {"exact repeat", {at(kThe, 0), at(kThe, 5)}, {kThe, kThe}},
      {"no letter first", {at(kSecond, 0), at(kSecondUpper, 5)}, {kSecond, kSecondUpper}},
      {"25 frames apart", {at(kThe, 0), at(kTheCapital, 25)}, {kThe}},
      {"26 frames apart", {at(kThe, 0), at(kTheCapital, 26)}, {kThe, kTheCapital}},
      {"upper then lower", {at(kCat, 0), at(kTheUpper, 3), at(kTheCapital, 6), at(kThe, 9)}, {kCat, kThe}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(collapseSeamWordDuplicates(c.tokens, vocabulary(), kOverlap)), c.expected) << c.name;
  }
  const Tokens pair{at(kThe, 0), at(kTheCapital, 5)};
  EXPECT_EQ(collapseSeamWordDuplicates(pair, {}, kOverlap), pair) << "no vocabulary, no change";
}

}  // namespace
}  // namespace rivulet
