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
      {"कीमत ₹0.50 है", "कीमत पचास पैसे है"},
      // A scale word after the amount comes before the currency.
      {"₹5 लाख, ₹२.५ करोड़ और $3 अरब", "पाँच लाख रुपये, ढाई करोड़ रुपये और तीन अरब डॉलर"},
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
      {"विटामिन C और साइज़ M, भाग V।", "विटामिन C और साइज़ M, भाग पाँच।"},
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
      {"2 pcs, 1 doz, 3000 rpm, 120 mg/dl",
       "दो पीस, एक दर्जन, तीन हज़ार आरपीएम, एक सौ बीस मिलीग्राम प्रति डेसीलीटर"},
      // The scale words written in English, before a currency too.
      {"3 crore लोग, ₹2.5 lakh और $3 crores", "तीन करोड़ लोग, ढाई लाख रुपये और तीन करोड़ डॉलर"},
  });
}

TEST(HindiGrammarTest, YearsAreReadInHundreds) {
  expectHindi({
      {"1857 में विद्रोह हुआ।", "अठारह सौ सत्तावन में विद्रोह हुआ।"},
      {"सन् 1947 से", "सन् उन्नीस सौ सैंतालीस से"},
      {"अगस्त 1947, 26 जनवरी, 1950", "अगस्त उन्नीस सौ सैंतालीस, छब्बीस जनवरी उन्नीस सौ पचास"},
      {"500 ई. पू.", "पाँच सौ ईसा पूर्व"},
      // A round decade with an "s" is the decade, oblique before a postposition.
      {"1990s का संगीत", "उन्नीस सौ नब्बे के दशक का संगीत"},
      {"१९८०s में, 1970 s तक", "उन्नीस सौ अस्सी के दशक में, उन्नीस सौ सत्तर के दशक तक"},
      {"2000s और '60s", "दो हज़ार का दशक और साठ का दशक"},
      // Not a decade: seconds, and two digits without an apostrophe.
      {"1995 s में, 30s का वीडियो", "एक हज़ार नौ सौ पचानबे सेकंड में, तीस सेकंड का वीडियो"},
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
      // A local landline of seven digits; a price after the label stays a quantity.
      {"फोन 2765432 पर, फ़ोन 150000 रुपये का", "फोन दो सात छह पाँच चार तीन दो पर, फ़ोन एक लाख पचास हज़ार रुपये का"},
      // Helplines after their word or before "पर कॉल"; as counts or after "फोन" they stay quantities.
      {"चाइल्डलाइन 1098 या 112 पर कॉल करें, 14567 पर फोन करें",
       "चाइल्डलाइन एक शून्य नौ आठ या एक एक दो पर कॉल करें, एक चार पाँच छह सात पर फोन करें"},
      {"112 लोग आए, फोन 1500 रुपये का", "एक सौ बारह लोग आए, फोन एक हज़ार पाँच सौ रुपये का"},
      {"+९१ ९८७६५४३२१०", "प्लस नौ एक नौ आठ सात छह पाँच चार तीन दो एक शून्य"},
      // A city written in English, with or without a dash.
      {"Delhi 110006, New Delhi - 110001", "Delhi एक एक शून्य शून्य शून्य छह, New Delhi एक एक शून्य शून्य शून्य एक"},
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
      {"½ कप और 2½ कप", "एक बटा दो कप और दो और एक बटा दो कप"},
      {"3 ¾ लीटर", "तीन और तीन बटा चार लीटर"},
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

// Imperial, small metric and land units after a number read their Hindi names.
TEST(HindiGrammarTest, LessCommonUnitSymbolsReadTheirNames) {
  expectHindi({
      {"वज़न 11 st और 2 qt दूध।", "वज़न ग्यारह स्टोन और दो क्वार्ट दूध।"},
      {"3 pt, 40 q गेहूँ, 7 ac खेत", "तीन पिंट, चालीस क्विंटल गेहूँ, सात एकड़ खेत"},
      {"दवा 5 dg या 15 cg", "दवा पाँच डेसीग्राम या पंद्रह सेंटीग्राम"},
      {"1 hr चला, 6 mi दौड़ा", "एक घंटा चला, छह मील दौड़ा"},
      // Capitalised as often written, the quintal's single letter too.
      {"5 Hr चला, 3 Q गेहूँ, 2 Kg आटा", "पाँच घंटे चला, तीन क्विंटल गेहूँ, दो किलोग्राम आटा"},
      {"रफ़्तार 45 mi/hr, इनाम 20k", "रफ़्तार पैंतालीस मील प्रति घंटा, इनाम बीस हज़ार"},
      // Glued to the number, "st" is the English ordinal's suffix.
      {"1st और 21st, पर 9 st", "फ़र्स्ट और ट्वेंटी फ़र्स्ट, पर नौ स्टोन"},
      {"5 stars", "पाँच stars"},
      // With the abbreviation's dot; at the end the dot is the sentence's.
      {"दूरी 6 mi. है, 1 hr. लगा, वज़न 3 st. है", "दूरी छह मील है, एक घंटा लगा, वज़न तीन स्टोन है"},
      {"वह 1st. आया, अंत में 5 km.", "वह फ़र्स्ट. आया, अंत में पाँच किलोमीटर."},
      {"10 K लोग, 7K फ़ॉलोअर्स, 2.5k व्यू", "दस हज़ार लोग, सात हज़ार फ़ॉलोअर्स, ढाई हज़ार व्यू"},
      {"50 sq. ft. का कमरा", "पचास वर्ग फीट का कमरा"},
  });
}

// Without a label a number is still a telephone number when its grouping or country code says so.
TEST(HindiGrammarTest, TelephoneLayoutsWithoutALabel) {
  expectHindi({
      {"91 7012345678 पर", "नौ एक सात शून्य एक दो तीन चार पाँच छह सात आठ पर"},
      {"91-8123456789", "नौ एक आठ एक दो तीन चार पाँच छह सात आठ नौ"},
      {"नंबर 701 234 5678 है।", "नंबर सात शून्य एक दो तीन चार पाँच छह सात आठ है।"},
      {"६१२३ ४५६ ७८९", "छह एक दो तीन चार पाँच छह सात आठ नौ"},
      {"(0141) 2765432", "शून्य एक चार एक दो सात छह पाँच चार तीन दो"},
      {"+91 (22) 6543 2109", "प्लस नौ एक दो दो छह पाँच चार तीन दो एक शून्य नौ"},
      {"18004251234 पर", "एक आठ शून्य शून्य चार दो पाँच एक दो तीन चार पर"},
      {"१८००१२३४५६", "एक आठ शून्य शून्य एक दो तीन चार पाँच छह"},
  });
}

TEST(HindiGrammarTest, PinAndZipCodesSplitOrShortAfterTheirLabel) {
  expectHindi({
      {"पिनकोड 302 017", "पिनकोड तीन शून्य दो शून्य एक सात"},
      {"PIN ४११ ००२ है।", "PIN चार एक एक शून्य शून्य दो है।"},
      {"ज़िप कोड 94107", "ज़िप कोड नौ चार एक शून्य सात"},
      // A number split in threes without a label stays a quantity.
      {"कुल 250 300 लोग", "कुल दो सौ पचास तीन सौ लोग"},
  });
}

// Month first only where the day cannot be a month; ranges and day-first dates keep their reading.
TEST(HindiGrammarTest, MonthFirstDates) {
  expectHindi({
      {"11-23-2019 को", "तेईस नवंबर दो हज़ार उन्नीस को"},
      {"3-17-1998", "सत्रह मार्च उन्नीस सौ अट्ठानबे"},
      {"तारीख ०४-२८ है।", "तारीख अट्ठाईस अप्रैल है।"},
      {"04-09-2021", "चार सितंबर दो हज़ार इक्कीस"},
      {"11-23 लोग", "ग्यारह से तेईस लोग"},
      // After a word that names a date, a month or day without its leading zero is one too.
      {"तारीख 12-25 है।", "तारीख पच्चीस दिसंबर है।"},
      {"दिनांक 10-12 को।", "दिनांक दस दिसंबर को।"},
      {"तिथि 3-15 है।", "तिथि पंद्रह मार्च है।"},
      {"कुल 12-25 लोग।", "कुल बारह से पच्चीस लोग।"},
      // So is a month and a day past twelve before "को", but not before a noun.
      {"12-31 को छुट्टी", "इकतीस दिसंबर को छुट्टी"},
      {"12-31 लोगों को", "बारह से इकतीस लोगों को"},
      // A slash takes a year; the year may come first.
      {"०६/३०/२०२१ को", "तीस जून दो हज़ार इक्कीस को"},
      {"6/30 हिस्सा", "छह बटा तीस हिस्सा"},
      {"2021-06-30, 2021/07/04", "तीस जून दो हज़ार इक्कीस, चार जुलाई दो हज़ार इक्कीस"},
      // A month name first, in Hindi or English, is still read day first.
      {"अगस्त 15, 1947 को", "पंद्रह अगस्त उन्नीस सौ सैंतालीस को"},
      {"Jan. 26, 1950 और 2 Oct 1869", "छब्बीस जनवरी उन्नीस सौ पचास और दो अक्टूबर अठारह सौ उनहत्तर"},
      {"15-Aug-2020", "पंद्रह अगस्त दो हज़ार बीस"},
  });
}

// Web addresses are spelled letter by letter like bare domains; e-mail keeps its reading.
TEST(HindiGrammarTest, WebAddressesAreSpelled) {
  expectHindi({
      {"www.kitab.in देखें।", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट के आई टी ए बी डॉट इन देखें।"},
      {"https://pustak.org/nayi/suchi",
       "एच टी टी पी एस कोलन फॉरवर्ड स्लैश फॉरवर्ड स्लैश पी यू एस टी ए के डॉट ऑर्ग फॉरवर्ड स्लैश एन ए वाई आई "
       "फॉरवर्ड स्लैश एस यू सी एच आई"},
      {"http://www.dukan.com/",
       "एच टी टी पी कोलन फॉरवर्ड स्लैश फॉरवर्ड स्लैश डब्ल्यू डब्ल्यू डब्ल्यू डॉट डी यू के ए "
       "एन डॉट कॉम फॉरवर्ड स्लैश"},
      {"www.bazaar.in/khoj?q=2",
       "डब्ल्यू डब्ल्यू डब्ल्यू डॉट बी ए ज़ेड ए ए आर डॉट इन फॉरवर्ड स्लैश के एच ओ जे "
       "प्रश्नचिह्न क्यू बराबर दो"},
      {"seva7@mail.in पर", "seva सात एट mail डॉट in पर"},
      {"WWW.SITE.COM देखें", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट एस आई टी ई डॉट कॉम देखें"},
      // A bare domain with a path, and a port.
      {"en.wiki.org/a-b देखें", "ई एन डॉट डब्ल्यू आई के आई डॉट ऑर्ग फॉरवर्ड स्लैश ए डैश बी देखें"},
      {"http://site.in:8080/",
       "एच टी टी पी कोलन फॉरवर्ड स्लैश फॉरवर्ड स्लैश एस आई टी ई डॉट इन कोलन आठ शून्य आठ शून्य फॉरवर्ड स्लैश"},
  });
}

TEST(HindiGrammarTest, HouseNumbersWithALetter) {
  expectHindi({
      {"घर 47B में", "घर सैंतालीस बी में"},
      {"फ्लैट नंबर 9C, गली 3", "फ्लैट नंबर नौ सी, गली तीन"},
      {"मकान नं. 21D/4", "मकान नंबर इक्कीस डी स्लैश चार"},
      // A unit symbol glued to a number is still the unit.
      {"60W बल्ब, 12V बैटरी", "साठ वाट बल्ब, बारह वोल्ट बैटरी"},
      // A letter after a hyphen is the number's own; a block letter may come first.
      {"मकान 12-A और 32-B में", "मकान बारह ए और बत्तीस बी में"},
      {"फ्लैट A-32, ब्लॉक C", "फ्लैट ए डैश बत्तीस, ब्लॉक सी"},
      {"विटामिन B-12 और 10-20 किलो", "विटामिन B बारह और दस से बीस किलो"},
  });
}

}  // namespace
}  // namespace text_processing::testing
