// The Hindi grammars, class by class, each with punctuation (the danda too) beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

void expectHindi(const std::vector<GrammarCase>& cases) { expectReadings("hi", cases); }

TEST(HindiGrammarTest, CardinalsOrdinalsDecimalsAndFractions) {
  expectHindi({
      {"भारत की आबादी 1,40,00,00,000 है।", "भारत की आबादी एक अरब चालीस करोड़ है।"},
      {"कुल 1,234 लोग, 25 सेब!", "कुल एक हज़ार दो सौ चौंतीस लोग, पच्चीस सेब!"},
      {"कुल १२३।", "कुल एक सौ तेईस।"},
      {"वह 1ला और वह 5वां आया।", "वह पहला और वह पाँचवां आया।"},
      {"3.14 और 3/4।", "तीन दशमलव एक चार और तीन बटा चार।"},
  });
}

TEST(HindiGrammarTest, TelephoneNumbersAreReadDigitByDigit) {
  expectHindi({
      {"मेरा नंबर 9876543210 है।", "मेरा नंबर नौ आठ सात छह पाँच चार तीन दो एक शून्य है।"},
      {"नंबर 98765 43210, याद रखें।", "नंबर नौ आठ सात छह पाँच चार तीन दो एक शून्य, याद रखें।"},
      {"नंबर +91 98765-43210 है।", "नंबर प्लस नौ एक नौ आठ सात छह पाँच चार तीन दो एक शून्य है।"},
      {"फोन 011-23456789 करें।", "फोन शून्य एक एक दो तीन चार पाँच छह सात आठ नौ करें।"},
      {"मुफ़्त: 1800-123-4567।", "मुफ़्त: एक आठ शून्य शून्य एक दो तीन चार पाँच छह सात।"},
  });
}

TEST(HindiGrammarTest, MoneyAndMeasuresWithSymbolsCodesAndUnits) {
  expectHindi({
      {"कीमत ₹500। और ₹1", "कीमत पाँच सौ रुपये। और एक रुपया"},
      {"Rs 20 या INR 5, या 100 रु.।", "बीस रुपये या पाँच रुपये, या एक सौ रुपये।"},
      {"5 किमी और 3 h।", "पाँच किलोमीटर और तीन घंटे।"},
      {"1 h, 50% और 5 kg।", "एक घंटा, पचास प्रतिशत और पाँच किलोग्राम।"},
  });
}

TEST(HindiGrammarTest, DatesAndTimes) {
  expectHindi({
      {"15/08/1947 को।", "पंद्रह अगस्त उन्नीस सौ सैंतालीस को।"},
      {"10:30 बजे, या 10:00।", "दस बजकर तीस मिनट, या दस बजे।"},
  });
}

TEST(HindiGrammarTest, RangesRomanNumeralsSerialCodesAndAbbreviations) {
  expectHindi({
      {"10-20 किलो, डॉ. शर्मा।", "दस से बीस किलो, डॉक्टर शर्मा।"},
      {"अध्याय IV और A320।", "अध्याय चार और A तीन सौ बीस।"},
      {"राम & श्याम", "राम और श्याम"},
      {"उसने “5” कहा।", "उसने “पाँच” कहा।"},
      {"मुझे a.b@example.com पर लिखें।", "मुझे a डॉट b एट example डॉट com पर लिखें।"},
  });
}

}  // namespace
}  // namespace text_processing::testing
