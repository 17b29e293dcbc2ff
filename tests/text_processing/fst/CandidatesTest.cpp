/*
 * Checks how a tree of fields is written out as strings, which field orders are offered and when
 * the search stops. The helpers text and nested build the trees. candidates returns all strings at
 * once, while forEachCandidate hands them one by one to a callback that ends the search by
 * returning true.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "text_processing/src/fst/Candidates.hpp"

namespace text_processing::fst {
namespace {

// The value's type decides the output: a string is written in quotes, a list in braces.
Field text(std::string name, std::string value) { return Field{std::move(name), std::move(value)}; }
Field nested(std::string name, FieldList fields) { return Field{std::move(name), std::move(fields)}; }

TEST(CandidatesTest, SerializesABlockWithTheDriversSpacing) {
  const FieldList token{nested("tokens", {nested("cardinal", {text("integer", "5")})})};
  // Every block brings its own outer spaces, hence two before "cardinal" and two between the
  // closing braces. Tests must match them exactly.
  EXPECT_EQ(candidates(token), std::vector<std::string>{" tokens {  cardinal { integer: \"5\"  }  } "});
}

TEST(CandidatesTest, OffersEveryOrderWrittenOrderFirstUnlessOrderIsKept) {
  const FieldList three{text("a", "1"), text("b", "2"), text("c", "3")};
  // Three fields give 3! = 6 orders, the last positions changing fastest.
  EXPECT_EQ(candidates(three),
            (std::vector<std::string>{R"(a: "1" b: "2" c: "3" )", R"(a: "1" c: "3" b: "2" )",
                                      R"(b: "2" a: "1" c: "3" )", R"(b: "2" c: "3" a: "1" )",
                                      R"(c: "3" a: "1" b: "2" )", R"(c: "3" b: "2" a: "1" )"}));

  const FieldList kept{text("b", "2"), Field{"preserve_order", OrderFlag{}}, text("a", "1")};
  // The flag fixes the order of its list wherever it stands in it, and is itself written out.
  EXPECT_EQ(candidates(kept), std::vector<std::string>{R"(b: "2" preserve_order: true a: "1" )"});

  // Nested lists are reordered inside each order of their parent.
  const FieldList outer{nested("m", {text("x", "1"), text("y", "2")}), text("u", "kg")};
  EXPECT_EQ(
      candidates(outer),
      (std::vector<std::string>{R"( m { x: "1" y: "2"  } u: "kg" )", R"( m { y: "2" x: "1"  } u: "kg" )",
                                R"(u: "kg"  m { x: "1" y: "2"  } )", R"(u: "kg"  m { y: "2" x: "1"  } )"}));
}

TEST(CandidatesTest, ManyFieldsCostNothingUntilTriedAndStopAtTheBudget) {
  FieldList many;
  // That is 479,001,600 orders, far too many to build before the first is tried.
  for (char c = 'a'; c <= 'l'; ++c) many.push_back(text(std::string(1, c), "v"));  // 12! orders
  const auto start = std::chrono::steady_clock::now();
  std::size_t offered = 0;
  // The callback accepts the third string, so the search must end there and report success.
  const bool found = forEachCandidate(many, [&](const std::string&) { return ++offered == 3; });
  EXPECT_TRUE(found);
  EXPECT_EQ(offered, 3u);
  offered = 0;
  EXPECT_FALSE(forEachCandidate(many, [&](const std::string&) {
    ++offered;
    return false;
  }));
  // A callback that accepts nothing is called exactly this many times, then the result is false.
  EXPECT_EQ(offered, kCandidateBudget);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace text_processing::fst
