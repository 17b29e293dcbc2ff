/*
 * Checks the readers of tokens that are more than a number: abbreviations, web addresses, street
 * addresses, codes, telephone numbers and words mixed with symbols. A row gives the input, then
 * the reader's own result, with nullptr where it leaves the token to others. Street addresses,
 * codes and mixed words are paired with the sentence path, the rest with the expression path. A
 * reading in the third column shows what the path makes of a token the reader declined, such as
 * ABC123 in the last table.
 */
#include <gtest/gtest.h>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/src/tn/en/Address.hpp"
#include "text_processing/src/tn/en/Electronic.hpp"
#include "text_processing/src/tn/en/Serial.hpp"
#include "text_processing/src/tn/en/Telephone.hpp"
#include "text_processing/src/tn/en/Whitelist.hpp"
#include "text_processing/src/tn/en/Word.hpp"

namespace text_processing::testing {
namespace {

using namespace tn::en;

// Entries match the whole token and its case, after outer spaces are trimmed: "Dr" and "Dr." are
// known, "dr." and "Dr. Smith" are not. Initials need at least two capitals with a full stop
// between them. The last stop may be absent and spaces may follow the stops, but a second closing
// stop is declined.
TEST(TnWhitelistTest, AbbreviationsAndInitials) {
  expectTnCases(whitelist::parse, tnExpression,
                {
                    {"Dr.", "doctor"},
                    {"Dr", "doctor"},
                    {"  Mr.  ", "mister"},
                    {"e.g.", "for example"},
                    {"401(k)", "four oh one k"},
                    {"tv", "TV"},
                    {"U.S.A.", "USA"},
                    {"U.S.", "US"},
                    {"U.S", "US"},
                    {"J. R. R.", "JRR"},
                    {"U.S.A.F.B.I.", "USAFBI"},
                    {"dr.", nullptr},
                    {"TV", nullptr},
                    {"A.", nullptr},
                    {"u.s.", nullptr},
                    {"Dr. Smith", nullptr},
                    {"U.S.A..", nullptr},
                    // A sentence's full stop, then initials: not one abbreviation.
                    {". U.S.", nullptr, kSkipEntry},
                    {"B. U.S.A.", nullptr, kSkipEntry},
                });
}

// Separators are named and digits are read singly, so 192 gives "one nine two". Known parts such
// as https, html and uk come out in capitals, while xyz stays as it is. An address needs exactly
// one @ with text on both sides. Brackets or a full stop around the token make the reader decline,
// so they have to come off before it is called.
TEST(TnElectronicTest, AddressesDomainsAndCasing) {
  expectTnCases(
      electronic::parse, tnExpression,
      {
          {"info@example.com", "info at example dot com"},
          {"first.last@my-site2.co.uk", "first dot last at my dash site two dot co dot UK"},
          {"https://example.com/index.html", "HTTPS colon slash slash example dot com slash index dot HTML"},
          {"https://example.com/page.json", "HTTPS colon slash slash example dot com slash page dot JSON"},
          {"ftp://example.com", "FTP colon slash slash example dot com"},
          {"www.example.com", "WWW dot example dot com"},
          {"https.example.com", "HTTPS dot example dot com"},
          {"example.com/docs", "example dot com slash docs"},
          {"example.uk", "example dot UK"},
          {"example.xyz", "example dot xyz"},
          {"photo.jpg", "photo dot jpeg"},
          {"https://nvidiadeveloper.nvidia.com",
           "HTTPS colon slash slash NVIDIA developer dot NVIDIA dot com"},
          {"192.168.1.1", "one nine two dot one six eight dot one dot one"},
          {"Yes/No", "yes slash no"},
          {"@example.com", nullptr},
          {"info@", nullptr},
          {"a@b@c", nullptr},
          {"and/or", nullptr},
          {"A/B2", nullptr},
          {"1.2.3", nullptr, kSkipEntry},
          {"3.14", nullptr, kSkipEntry},
          {"(example.com", nullptr},
          {"example.com.", nullptr},
      });
}

// A three-digit house number reads as one digit and a pair, 742 as "seven forty two", but a zero
// in the middle spells it out, as in 105. The street type must be abbreviated: "Oak Ter" is read,
// "Oak Terrace" is left alone. Only a capital N becomes North, and text after the street, such as
// ", Apt 4", stays as written.
TEST(TnAddressTest, StreetAddressesInSentences) {
  expectTnCases(address::parse, tnSentence,
                {
                    {"123 N Main St, Springfield, IL 62704",
                     "one twenty three North Main Street, Springfield, Illinois six two seven zero four"},
                    {"742 Oak Ter", "seven forty two Oak Terrace"},
                    {"10 5th Ave", "ten fifth Avenue"},
                    {"1600 Main st", "sixteen hundred Main Street"},
                    {"105 Elm Rd", "one zero five Elm Road"},
                    {"123 n Main St", "one twenty three n Main Street"},
                    {"5 Elm Rd, Apt 4", "five Elm Road, Apt 4"},
                    {"742 Oak Terrace", nullptr, kSkipEntry},
                    {"123 Main St NW", nullptr, kSkipEntry},
                    {"123 Main St.", nullptr, kSkipEntry},
                    {"12A Main St", nullptr, kSkipEntry},
                    {"Main St", nullptr, kSkipEntry},
                    {"99999999999 Main St", nullptr, kSkipEntry},
                });
}

// Digits glued to letters read as a number when there are two of them (A12) or a round hundred
// (A100), while A123 is spelled out. After a hyphen, 123 is a full quantity again. The hyphen
// stays in the output, except before a decimal, where a space replaces it.
TEST(TnSerialTest, CodesInSentences) {
  expectTnCases(serial::parse, tnSentence,
                {
                    {"ABC-123", "ABC-one hundred twenty three"},
                    {"A1B2", "A one B two"},
                    {"A12", "A twelve"},
                    {"A100", "A one hundred"},
                    {"A123", "A one two three"},
                    {"XY3", "XY three"},
                    {"R2-D2", "R two-D two"},
                    {"9/a", "nine per A"},
                    {"9/ab", "nine/ab"},
                    {"#1", "hash one"},
                    {"A&B1", "A and B one"},
                    // A word and a version number: the decimal is read as one.
                    {"beta-4.2", "beta four point two"},
                    {"v-2.05", "v two point zero five"},
                    {"A1", nullptr},
                    {"XY2", nullptr},
                    {"A.1", nullptr, kSkipEntry},
                    {"A_1", nullptr, kSkipEntry},
                    {"ABC", nullptr},
                    {"A100000000000000000000", nullptr, kSkipEntry},
                });
}

// Digits are read singly, and a comma in the output separates the groups. The grouping is what
// marks a telephone number, so the unbroken 5551234567 is declined. Word numbers need the leading
// 1 and capital letters; there 800 reads as "eight hundred", and a hyphen between the words
// becomes a space.
TEST(TnTelephoneTest, DigitGroupsAndWordNumbers) {
  expectTnCases(
      telephone::parse, tnExpression,
      {
          {"(555) 123-4567", "five five five, one two three, four five six seven"},
          {"555.123.4567", "five five five, one two three, four five six seven"},
          {"555-123-4567", "five five five, one two three, four five six seven"},
          // Three digits and four, or four from a zero: a local number, never a range.
          {"123-4567", "one two three, four five six seven"},
          {"555-0123", "five five five, zero one two three"},
          {"0123-4567", "zero one two three, four five six seven"},
          {"+1 555 123 4567", "plus one, five five five, one two three, four five six seven"},
          {"+44 20 7946 0000", "plus four four, two zero, seven nine four six, zero zero zero zero"},
          {"1-800-FLOWERS", "one, eight hundred, FLOWERS"},
          {"1-800-GO-FAST", "one, eight hundred, GO FAST"},
          {"5551234567", nullptr, kSkipEntry},
          {"12-345", nullptr, kSkipEntry},
          {"1-800-flowers", nullptr},
          {"800-FLOWERS", nullptr},
          {"555 123 4567 ext 89", nullptr},
      });
}

TEST(TnWordTest, SymbolsAndMixedTokens) {
  expectTnCases(word::parse, tnSentence,
                {
                    {"abc123", "abc one two three"},
                    {"v2beta", "v two beta"},
                    {"C++", "C plus plus"},
                    {"R&D", "R and D"},
                    // A number of degrees is a quantity, also glued to more symbols.
                    {"50\u00b0", "fifty degrees"},
                    {"1\u00ba", "one degree"},
                    {"32\u00ba&F", "thirty two degrees and F"},
                    {"\u00a92024", "copyright two zero two four"},
                    {"#tag", "hash tag"},
                    {"x^2", "x circumflex two"},
                    {"ABC123", nullptr, "ABC one two three"},  // a serial code
                    {"and/or", nullptr},
                    {"AND/OR", nullptr},
                    {"e.g.", nullptr, kSkipEntry},
                    {"A-1", nullptr, "A-one"},
                    {"hello", nullptr},
                    {"wow!", nullptr},
                });
}

}  // namespace
}  // namespace text_processing::testing
