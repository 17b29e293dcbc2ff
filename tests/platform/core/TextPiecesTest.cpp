// A text cut at a separator: with its empty pieces (fields, lines) and without (words).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/TextPieces.hpp"

namespace platform {
namespace {

using Pieces = std::vector<std::string>;

TEST(TextPiecesTest, PiecesBetweenSeparatorsWithAndWithoutTheEmptyOnes) {
  struct Case {
    std::string text;
    char separator;
    Pieces all;
    Pieces nonEmpty;
  };
  const Case cases[] = {
      {"", ' ', {""}, {}},
      {"word", ' ', {"word"}, {"word"}},
      {"a b", ' ', {"a", "b"}, {"a", "b"}},
      {" ", ' ', {"", ""}, {}},
      {"  a  b ", ' ', {"", "", "a", "", "b", ""}, {"a", "b"}},
      {"x\t\ty\t", '\t', {"x", "", "y", ""}, {"x", "y"}},
      {"a,b c", ',', {"a", "b c"}, {"a", "b c"}},
      // UTF-8 holds no ASCII byte inside a character: the cuts fall between characters.
      {"\u00E9t\u00E9,\u4E2D", ',', {"\u00E9t\u00E9", "\u4E2D"}, {"\u00E9t\u00E9", "\u4E2D"}},
      {std::string("a\0b", 3), ' ', {std::string("a\0b", 3)}, {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(piecesBetween(c.text, c.separator), c.all) << '"' << c.text << '"';
    EXPECT_EQ(nonEmptyPiecesBetween(c.text, c.separator), c.nonEmpty) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace platform
