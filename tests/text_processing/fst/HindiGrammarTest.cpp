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

// Devanagari digits are folded to ASCII before every class that reads digits.
TEST(HindiGrammarTest, DevanagariDigitsInEveryClass) {
  expectHindi({
      {"वज़न ३.५ kg, दूरी १२.७ km।", "वज़न तीन दशमलव पाँच किलोग्राम, दूरी बारह दशमलव सात किलोमीटर।"},
      {"कीमत ₹४९.९९ है।", "कीमत उनचास रुपये निन्यानबे पैसे है।"},
      {"समय ३:४५ या ६:००।", "समय तीन बजकर पैंतालीस मिनट या छह बजे।"},
      {"१५-०८ को, ७/८ हिस्सा।", "पंद्रह अगस्त को, सात बटा आठ हिस्सा।"},
      {"मान १२.५ है।", "मान बारह दशमलव पाँच है।"},
  });
}

// The suffix the writer chose keeps its agreement; English suffixes read the English word.
TEST(HindiGrammarTest, OrdinalSuffixesKeepTheirAgreement) {
  expectHindi({
      {"उसका १५वें साल में, ३री मंज़िल पर।", "उसका पंद्रहवें साल में, तीसरी मंज़िल पर।"},
      {"45वें दिन 21वीं सदी का 2रा हिस्सा।", "पैंतालीसवें दिन इक्कीसवीं सदी का दूसरा हिस्सा।"},
      {"4th फ्लोर, 16th क्रॉस, 22nd", "फ़ोर्थ फ्लोर, सिक्सटींथ क्रॉस, ट्वेंटी सेकंड"},
  });
}

TEST(HindiGrammarTest, NumbersPastTenToTheTwelve) {
  expectHindi({
      {"कुल 1000000000000 है।", "कुल दस खरब है।"},
      {"10000000000000", "एक नील"},
      {"25000000000000000", "पच्चीस पद्म"},
      {"100000000000000000", "एक शंख"},
      {"12345678901234.75",
       "एक नील तेईस खरब पैंतालीस अरब सड़सठ करोड़ नवासी लाख एक हज़ार दो सौ चौंतीस दशमलव सात पाँच"},
      {"1000000000000/7", "दस खरब बटा सात"},
  });
}

TEST(HindiGrammarTest, CurrencyAndUnitTables) {
  expectHindi({
      {"£45 और ₩३००।", "पैंतालीस पाउंड और तीन सौ वॉन।"},
      {"₺20, ৳50, ¥100, ₦200", "बीस लीरा, पचास टका, एक सौ येन, दो सौ नाइरा"},
      {"12 ft, 4 ha, 3 gal।", "बारह फीट, चार हेक्टेयर, तीन गैलन।"},
      {"9 L पानी, 5 acre ज़मीन", "नौ लीटर पानी, पाँच एकड़ ज़मीन"},
      {"2x3 मीटर", "दो बाई तीन मीटर"},
  });
}

TEST(HindiGrammarTest, YearsAreReadInHundreds) {
  expectHindi({
      {"1857 में विद्रोह हुआ।", "अठारह सौ सत्तावन में विद्रोह हुआ।"},
      {"सन् 1947 से", "सन् उन्नीस सौ सैंतालीस से"},
      {"अगस्त 1947, 26 जनवरी, 1950", "अगस्त उन्नीस सौ सैंतालीस, छब्बीस जनवरी उन्नीस सौ पचास"},
      {"500 ई. पू.", "पाँच सौ ईसा पूर्व"},
  });
}

// A label before a number makes it a code or a telephone number, read digit by digit.
TEST(HindiGrammarTest, PinZipAndPhoneNumbersByContext) {
  expectHindi({
      {"पटना 800001", "पटना आठ शून्य शून्य शून्य शून्य एक"},
      {"पिन कोड 560034 है।", "पिन कोड पाँच छह शून्य शून्य तीन चार है।"},
      {"दिल्ली, 110006", "दिल्ली, एक एक शून्य शून्य शून्य छह"},
      {"NY 10001", "NY एक शून्य शून्य शून्य एक"},
      {"कॉल करें 2233-445566", "कॉल करें दो दो तीन तीन चार चार पाँच पाँच छह छह"},
      {"+९१ ९८७६५४३२१०", "प्लस नौ एक नौ आठ सात छह पाँच चार तीन दो एक शून्य"},
  });
}

// A quarter, a half or three quarters before a unit of time or quantity.
TEST(HindiGrammarTest, FractionWordsAndMixedNumbers) {
  expectHindi({
      {"1.5 घंटे और 2.5 किलो", "डेढ़ घंटे और ढाई किलो"},
      {"4.5 yr, 3.25 घंटे, 2.75 लीटर", "साढ़े चार साल, सवा तीन घंटे, पौने तीन लीटर"},
      {"1.5 करोड़ और २.५ लाख", "डेढ़ करोड़ और ढाई लाख"},
      {"वज़न 2.5 kg", "वज़न दो दशमलव पाँच किलोग्राम"},
      {"3 1/4 कप", "तीन और एक बटा चार कप"},
  });
}

TEST(HindiGrammarTest, AddressesPathsTitlesAndHouseNumbers) {
  expectHindi({
      {"आईपी 10.1.2.3 है।", "आईपी एक शून्य डॉट एक डॉट दो डॉट तीन है।"},
      {"फ़ाइल notes.txt खोलें", "फ़ाइल एन ओ टी ई एस डॉट टी एक्स टी खोलें"},
      {"/usr/bin", "स्लैश यू एस आर स्लैश बी आई एन"},
      {"ले. कर्ण और कै. विक्रम", "लेफ्टिनेंट कर्ण और कैप्टन विक्रम"},
      {"मकान नं. 12/3", "मकान नंबर बारह स्लैश तीन"},
      {"कोड 007", "कोड शून्य शून्य सात"},
  });
}

}  // namespace
}  // namespace text_processing::testing
