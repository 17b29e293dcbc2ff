// The LuxTTS English normalizer as a table of whole-text readings (spaces included), its
// number words, and the readings it gets right where a plain pattern pass would not:
// decimals digit by digit, cents as hundredths, plural fractions, a singular pound, a
// street after a name, and digit runs too long to be a quantity.
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/tts/luxtts/LuxTtsEnglishNormalizer.hpp"

namespace rivulet {
namespace {

namespace N = LuxTtsEnglishNormalizer;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(LuxTtsEnglishNormalizerTest, WholeTextsReadAsWords) {
  const struct {
    std::string text, normalized;
  } cases[] = {
      // Abbreviations: whole words in any case, the full stop stays.
      {"Mr. Smith", "mister. Smith"},
      {"MR", "mister"},
      {"co-op", "company-op"},
      {"Drs", "doctors"},
      {"btw etc", "by the way et cetera"},
      {"1st", " first "},
      // "St" after a name is a street, before a name a saint.
      {"Main St.", "Main street."},
      {"St. John", "saint. John"},
      {"Main St. Louis", "Main saint. Louis"},
      // Money.
      {"$1", "  one  dollar "},
      {"$0.01", "  one  cent "},
      {"$.50", "  fifty  cents "},
      {"$3.50", "  three  dollars,  fifty  cents "},
      {"$5.5", "  five  dollars,  fifty  cents "},
      {"$1,250", "  twelve fifty  dollars "},
      {"$1.2.3", "  one  point  two . three  dollars "},
      {"\u00A31,000", " one thousand  pounds"},
      {"\u00A31", " one  pound"},
      // Decimals and percentages: the digits after the point one by one.
      {"3.14", " three  point  one   four "},
      {"3.5%", " three  point  five  percent"},
      {"50%", " fifty  percent"},
      // Years and numbers.
      {"1984", " nineteen eighty-four "},
      {"1905", " nineteen oh five "},
      {"1900", " nineteen hundred "},
      {"2000", " two thousand "},
      {"2005", " two thousand five "},
      {"2010", " twenty ten "},
      {"1000", " one thousand "},
      {"3000", " three thousand "},
      {"12345", " twelve thousand, three hundred forty-five "},
      // Ordinals.
      {"21st", " twenty-first "},
      {"12th", " twelfth "},
      {"100th", " one hundredth "},
      {"20th", " twentieth "},
      // Fractions: a plural ordinal unless the numerator is one.
      {"1/4", " one quarter "},
      {"3/4", " three quarters "},
      {"1/2", " one half "},
      {"3/5", " three fifths "},
      {"1/5", " one fifth "},
      {"12/25", " twelve twenty-fifths "},
      // A run too long to be a quantity is read digit by digit.
      {"99999999999999999999", repeated(" nine ", 20)},
      {"4111111111111111",
       " four  one  one  one  one  one  one  one  one  one  one  one  one  one  one  one "},
      // Punctuation.
      {"a\uFF0Cb\u3002", "a,b."},
      {"wait...", "wait\u2026"},
      {"\u201Cquoted\u201D \u2018x\u2019", "\"quoted\" 'x'"},
  };
  for (const auto& c : cases) EXPECT_EQ(N::normalize(c.text), c.normalized) << c.text;
}

TEST(LuxTtsEnglishNormalizerTest, NumberWords) {
  const struct {
    std::int64_t n;
    std::string cardinal, ordinal;
  } cases[] = {
      {0, "zero", "zeroth"},
      {13, "thirteen", "thirteenth"},
      {40, "forty", "fortieth"},
      {42, "forty-two", "forty-second"},
      {105, "one hundred five", "one hundred fifth"},
      {1234567, "one million, two hundred thirty-four thousand, five hundred sixty-seven",
       "one million, two hundred thirty-four thousand, five hundred sixty-seventh"},
      {-8, "minus eight", "minus eighth"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(N::cardinalWords(c.n), c.cardinal) << c.n;
    EXPECT_EQ(N::ordinalize(N::cardinalWords(c.n)), c.ordinal) << c.n;
  }
  EXPECT_EQ(N::ordinalWords("1th"), "first");
  EXPECT_EQ(N::ordinalWords("th"), "th");
  EXPECT_EQ(N::expandDollars("0"), " zero dollars ");
  EXPECT_EQ(N::expandFraction(2, 2), " two halves ");
}

}  // namespace
}  // namespace rivulet
