/*
 * Checks that a word repeated at a seam with different capitals collapses to its lower-case token,
 * whichever form came first. Exact repeats, repeats across a sentence end and pairs differing
 * after a leading non-letter stay. Each row runs a token list through collapseSeamWordDuplicates
 * with the shared vocabulary and compares only the remaining ids.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "tests/Rivulet/support/SeamPieces.hpp"

namespace rivulet {
namespace {

using namespace testing::seam;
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
  // Compared as whole tokens, so that without a vocabulary the frames must stay as they were too.
  const Tokens pair{at(kThe, 0), at(kTheCapital, 5)};
  EXPECT_EQ(collapseSeamWordDuplicates(pair, {}, kOverlap), pair) << "no vocabulary, no change";
}

}  // namespace
}  // namespace rivulet
