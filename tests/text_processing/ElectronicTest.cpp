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
  EXPECT_EQ(electronic::parseDomainPartWithCase("Example dot COM and more"), "Example.COM and more");
}

// Ordinary sentences that hold "at" and a later "dot" are no addresses.
TEST(ElectronicTest, SentencesAreNotSwallowed) {
  for (const char* text :
       {"I met him at the office dot com", "we looked at it and then the dot moved", "visit example dot com",
        "meet me at noon and bring the dot matrix printer", "the price is at least five dot five"}) {
    EXPECT_EQ(electronic::parse(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace text_processing::itn::en
