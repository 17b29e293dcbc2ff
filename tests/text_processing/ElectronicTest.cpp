/*
 * Turns spoken email addresses, web addresses and dotted numbers into their written form, and
 * checks that ordinary sentences with the same words are left alone. Short phrases go through the
 * parser and tp_normalize; long spelled addresses and dotted numbers go through the parser and
 * then tp_normalize_sentence, set between other words. The refusals matter as much as the matches,
 * because "at" and "dot" are also everyday words.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Electronic.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

TEST(ElectronicTest, EmailAddresses) {
  expectCases(electronic::parse,
              {
                  {"first dot last at example dot com", "first.last@example.com"},
                  {"Info at Example dot com", "Info@Example.com"},
                  {"user underscore one at mail dot example dot org", "user_1@mail.example.org"},
                  {"j a n e at example dot com", "jane@example.com"},
                  {"agent o seven at example dot com", "agent07@example.com"},
                  {"info at example dot com and more", "info@example.com and more"},
                  {"first. last at example dot com", "first. last@example.com"},
                  {"info at example", nullptr},
              });
}

// After a protocol, "my site" closes up to "mysite", yet a trailing "now" makes the whole phrase
// fail. A number word after a full word becomes a digit, as in example2.com, while after the
// single letter "b" it stays letters and gives bone.com.
TEST(ElectronicTest, WebAddressesAndDomains) {
  expectCases(electronic::parse,
              {
                  {"h t t p s colon slash slash example dot com", "https://example.com"},
                  {"http colon slash slash example dot org slash docs", "http://example.org/docs"},
                  {"h t t p s colon slash slash my site dot com", "https://mysite.com"},
                  {"h t t p s colon slash slash example dot com now", nullptr},
                  {"w w w dot example dot com", "www.example.com"},
                  {"w w w. example dot com", "www.example.com"},
                  {"example dot com", "example.com"},
                  {"e xample dot com", "example.com"},
                  {"b one dot com", "bone.com"},
                  {"example two dot com", "example2.com"},
                  {"example2 dot com", nullptr},
                  {"the dot com bubble", nullptr},
              });
  // This helper keeps the capitals of both "Example" and "COM" and passes the words after the
  // domain through.
  EXPECT_EQ(electronic::parseDomainPartWithCase("Example dot COM and more"), "Example.COM and more");
}

// Spelled addresses longer than a sentence's span are read whole.
TEST(ElectronicTest, LongSpelledAddresses) {
  // The sentence check adds "it is" and "for me" around each address, so the parser must stop at
  // its last spelled letter and not draw in "for". Letters spelling "com" at the start of
  // "comdailynews" must not end the name early.
  testing::expectParserAndSentence(
      electronic::parse,
      {
          {"h t t p colon slash slash w w w dot o u r d a i l y n e w s dot com dot s m",
           "http://www.ourdailynews.com.sm"},
          {"w w w dot c o m d a i l y n e w s dot a b slash s m", "www.comdailynews.ab/sm"},
          {"h t t p s colon slash slash w w w dot m y l o n g n a m e dot e x a m p l e dot com slash a b c",
           "https://www.mylongname.example.com/abc"},
          {"m a r y dot s m i t h at e x a m p l e dot com", "mary.smith@example.com"},
          {"w w w dot g o o g l e dot com", "www.google.com"},
      });
}

// Numbers joined by "dot": "o" and "oh" are zero, a group may be a number word.
TEST(ElectronicTest, DottedNumbers) {
  // Each group is read on its own: "two fifty four" is 254, "double two" is 22 and "four o" is 40.
  // The number of groups is not fixed at four, as the row with five shows.
  testing::expectParserAndSentence(
      electronic::parse,
      {
          {"ten dot zero dot zero dot one", "10.0.0.1"},
          {"one two three dot one two three dot o dot four o", "123.123.0.40"},
          {"ten dot zero dot zero dot forty five", "10.0.0.45"},
          {"one nine two dot one six eight dot one hundred dot two fifty four", "192.168.100.254"},
          {"one o one dot double two dot oh dot one", "101.22.0.1"},
          {"one nine two dot one six eight dot one two three dot two five four "
           "dot one two three",
           "192.168.123.254.123"},
          {"h t t p colon slash slash ten dot zero dot zero dot one", "http://10.0.0.1"},
      });
  // Here the parser itself receives the trailing words and has to keep them.
  EXPECT_EQ(electronic::parse("ten dot zero dot zero dot one for me"), "10.0.0.1 for me");
}

// Ordinary sentences that hold "at" and a later "dot" are no addresses.
TEST(ElectronicTest, SentencesAreNotSwallowed) {
  // "example dot com" alone is a domain, but a word such as "visit" before it makes the parser
  // refuse. Only the parser is asked here, not the sentence pipeline.
  for (const char* text :
       {"I met him at the office dot com", "we looked at it and then the dot moved", "visit example dot com",
        "meet me at noon and bring the dot matrix printer", "the price is at least five dot five"}) {
    EXPECT_EQ(electronic::parse(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace text_processing::itn::en
