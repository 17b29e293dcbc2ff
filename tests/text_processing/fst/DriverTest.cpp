#include <gtest/gtest.h>

#include "text_processing/src/fst/Driver.hpp"

namespace text_processing::fst {
namespace {

// A grammar that maps each whole input of the table to its output and accepts nothing else.
GrammarPtr table(std::initializer_list<std::pair<const char*, const char*>> entries) {
  GrammarBuilder b;
  const int start = b.addState();
  const int end = b.addState();
  b.setFinal(end);
  for (const auto& [in, out] : entries) b.addPath(start, in, out, 0, end);
  return b.build();
}

class DriverTest : public ::testing::Test {
 protected:
  // The classify grammar writes the block's fields in written order (b before a); the
  // verbalize grammar reads them only as a, b, so the driver must reorder them.
  GrammarPtr classify = table({
      {"x 21", R"(tokens { name: "x" } tokens { pair { b: "1" a: "2" } })"},
      {"x , 21.",
       R"(tokens { name: "x" } tokens { name: "," } tokens { pair { b: "1" a: "2" } } tokens { name: "." })"},
      {"x zz", R"(tokens { name: "x" } tokens { name: "zz" })"},
  });
  GrammarPtr verbalize = table({
      {R"( tokens { name: "x"  } )", "x"},
      {R"( tokens { name: ","  } )", ","},
      {R"( tokens { name: "."  } )", "."},
      {R"( tokens {  pair { a: "2" b: "1"  }  } )", "twenty  one"},
  });
  GrammarPtr post = table({{"x twenty one", "X TWENTY-ONE"}});
};

TEST_F(DriverTest, ReordersFieldsJoinsTokensAndCollapsesSpaces) {
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), nullptr}, "x 21", " "), "x twenty one");
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), nullptr}, "x 21", ""), "xtwenty one");
}

TEST_F(DriverTest, PostProcessingReplacesTheTextOnlyWhenItAccepts) {
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), post.get()}, "x 21", " "), "X TWENTY-ONE");
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), post.get()}, "x , 21.", " "), "x , twenty one.");
}

TEST_F(DriverTest, UnreadInputComesBackUnchangedAndUnspokenTokensDrop) {
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), nullptr}, "Hello , world", " "), "Hello , world");
  EXPECT_EQ(normalize({classify.get(), verbalize.get(), nullptr}, "x zz", " "), "x");
}

}  // namespace
}  // namespace text_processing::fst
