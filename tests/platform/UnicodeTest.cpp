/*
 * Checks the text helpers on exact bytes: UTF-8 validation and conversion, white space, lower
 * casing, grapheme clusters, canonical composition, and Base64. Non-ASCII input is written as byte
 * escapes, so the expected results do not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include "platform/core/Base64.hpp"
#include "platform/core/Unicode.hpp"

namespace platform {
namespace {

TEST(UnicodeTest, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
  };
  // A lone C3 fails because it announces a second byte that never comes.
  for (const auto& c : cases) EXPECT_EQ(unicode::isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(UnicodeTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  // The no-break space and the ideographic space at the ends go, while the plain space between the
  // words stays.
  EXPECT_EQ(unicode::trimWhitespace(" \t\n\xC2\xA0word one\xE3\x80\x80 "), "word one");
  EXPECT_EQ(unicode::trimWhitespace("  "), "");
  EXPECT_EQ(unicode::trimWhitespace("\xE2\x80\x8Bx"),
            "\xE2\x80\x8Bx");  // zero-width space is not White_Space
}

TEST(UnicodeTest, SpaceOrTabExcludesLineBreaks) {
  EXPECT_TRUE(unicode::isSpaceOrTab(U' '));
  EXPECT_TRUE(unicode::isSpaceOrTab(U'\t'));
  // The em space shows that the test goes beyond ASCII, and U+2028 below that the line separator
  // counts as a break.
  EXPECT_TRUE(unicode::isSpaceOrTab(U'\u2003'));
  EXPECT_FALSE(unicode::isSpaceOrTab(U'\n'));
  EXPECT_FALSE(unicode::isSpaceOrTab(U'\u2028'));
}

TEST(UnicodeTest, LowerCasingAndDecoding) {
  EXPECT_EQ(unicode::toLower("FOO Bar \xC3\x89T\xC3\x89"), "foo bar \xC3\xA9t\xC3\xA9");
  // The invalid byte becomes one replacement character and decoding goes on after it. The literal
  // is split because b is a hex digit and would otherwise join the escape.
  EXPECT_EQ(unicode::decodeUtf8("a\xFF"
                                "b"),
            std::u32string(U"a\uFFFDb"));
  EXPECT_EQ(unicode::encodeUtf8(U"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Base64Test, RoundTripsAndRejectsMalformedText) {
  // Lengths 0 to 4 cover each padding case, and the last string holds a zero byte and a byte above
  // ASCII.
  for (const std::string& bytes : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
                                   std::string("foob"), std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes);
  }
  EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64::encode("fo"), "Zm8=");
  // In order: a length that is no multiple of four, data after padding, three padding signs, a
  // character outside the alphabet, and padding at the start.
  for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v!A==", "=Zm9"})
    EXPECT_FALSE(base64::decode(bad)) << bad;
}

TEST(UnicodeTest, GraphemeClustersAndCanonicalComposition) {
  // e + combining acute, a thumbs-up with a skin tone, a flag: three user-perceived characters.
  const std::string text = "e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
  // Each cluster here is a pair of code points, so counting code points would give six.
  const auto clusters = unicode::graphemeClusters(text);
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters[0], "e\xCC\x81");
  EXPECT_TRUE(unicode::graphemeClusters("").empty());
  // Composition joins the letter and its accent into one code point, and text that is already
  // composed stays the same.
  EXPECT_EQ(unicode::normalizeNfc("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(unicode::normalizeNfc("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace platform
