// Hindi: the hundred words to ninety-nine are each their own word; above a thousand the
// number runs in groups of two (हज़ार, लाख, करोड़, अरब, खरब, नील, पद्म, शंख). Devanagari
// digits read like ASCII ones in every class.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"
#include "text_processing/src/core/OrdinalSuffix.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kBelowHundred{
    "शून्य",   "एक",      "दो",     "तीन",    "चार",    "पाँच",    "छह",      "सात",    "आठ",      "नौ",
    "दस",    "ग्यारह",   "बारह",   "तेरह",    "चौदह",   "पंद्रह",   "सोलह",    "सत्रह",   "अठारह",   "उन्नीस",
    "बीस",   "इक्कीस",   "बाईस",   "तेईस",    "चौबीस",  "पच्चीस",  "छब्बीस",   "सत्ताईस", "अट्ठाईस",  "उनतीस",
    "तीस",   "इकतीस",   "बत्तीस",  "तैंतीस",   "चौंतीस",  "पैंतीस",   "छत्तीस",   "सैंतीस",   "अड़तीस",   "उनतालीस",
    "चालीस", "इकतालीस", "बयालीस", "तैंतालीस", "चवालीस", "पैंतालीस", "छियालीस", "सैंतालीस", "अड़तालीस", "उनचास",
    "पचास",  "इक्यावन",  "बावन",   "तिरेपन",  "चौवन",   "पचपन",   "छप्पन",    "सत्तावन", "अट्ठावन",  "उनसठ",
    "साठ",   "इकसठ",    "बासठ",   "तिरसठ",  "चौंसठ",   "पैंसठ",    "छियासठ",  "सड़सठ",   "अड़सठ",    "उनहत्तर",
    "सत्तर",  "इकहत्तर",  "बहत्तर",  "तिहत्तर", "चौहत्तर", "पचहत्तर", "छिहत्तर",  "सतहत्तर", "अठहत्तर",  "उन्यासी",
    "अस्सी",  "इक्यासी",  "बयासी",  "तिरासी", "चौरासी", "पचासी",  "छियासी",  "सत्तासी", "अट्ठासी",  "नवासी",
    "नब्बे",   "इक्यानबे",  "बानबे",   "तिरानबे", "चौरानबे", "पचानबे",  "छियानबे",  "सत्तानबे", "अट्ठानबे",  "निन्यानबे"};
const std::vector<std::string> kScales{"", "हज़ार", "लाख", "करोड़", "अरब", "खरब", "नील", "पद्म", "शंख"};
// Up to the शंख: 19 digits.
const std::vector<int> kGroups{3, 2, 2, 2, 2, 2, 2, 2, 2};

std::string belowThousand(int n) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words = hundreds ? kBelowHundred[hundreds] + " सौ" : "";
  if (rest) words += (hundreds ? " " : "") + kBelowHundred[rest];
  return words;
}

std::string group(const GroupPlace& place) {
  return (place.leading() ? "" : " ") + belowThousand(place.value) +
         (place.scale ? " " + kScales[place.scale] : "");
}

// The ordinal agrees with its noun: वां (masculine), वीं (feminine), वें (oblique or plural),
// with their own words for 1, 2, 3, 4 and 6.
enum class Agreement { masculine, feminine, oblique };

std::string ordinalOf(const GroupPlace& place, Agreement agreement) {
  const auto index = static_cast<std::size_t>(agreement);
  if (place.top == 0 && place.value <= 6 && place.value != 5) {
    static const std::vector<std::vector<std::string>> irregular{
        {"", "पहला", "दूसरा", "तीसरा", "चौथा", "", "छठा"},
        {"", "पहली", "दूसरी", "तीसरी", "चौथी", "", "छठी"},
        {"", "पहले", "दूसरे", "तीसरे", "चौथे", "", "छठे"}};
    return irregular[index][static_cast<std::size_t>(place.value)];
  }
  static const std::vector<std::string> suffixes{"वां", "वीं", "वें"};
  return group(place) + (place.last() ? suffixes[index] : "");
}

const NumberSystem kCardinal{kGroups, group, "शून्य", 19};
const NumberSystem kOrdinal{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::masculine); }, ""};
const NumberSystem kOrdinalFeminine{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::feminine); }, ""};
const NumberSystem kOrdinalOblique{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, Agreement::oblique); }, ""};

std::string cardinal(long long n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

// 1947 is read "उन्नीस सौ सैंतालीस", in hundreds.
std::string year(int y) {
  if (y < 1100 || y >= 2000) return cardinal(y);
  return kBelowHundred[static_cast<std::size_t>(y / 100)] + " सौ" +
         (y % 100 ? " " + kBelowHundred[static_cast<std::size_t>(y % 100)] : "");
}

const std::vector<std::string> kMonths{"जनवरी", "फ़रवरी", "मार्च",  "अप्रैल",  "मई",   "जून",
                                       "जुलाई",  "अगस्त",  "सितंबर", "अक्टूबर", "नवंबर", "दिसंबर"};

const std::vector<std::string> kRomanWords{"CD", "DC", "CC", "CM", "MD", "DM", "MC", "CV", "CI", "DI", "LI",
                                           "MI", "MIX", "MIL", "DIV", "CIV", "XL", "XXL", "XXX", "MM", "MMM",
                                           // One letter of these is a letter: "विटामिन C", "साइज़ M".
                                           "C", "D", "L", "M"};

const Pairs kAbbreviations{{"डॉ.", "डॉक्टर"},
                           {"प्रो.", "प्रोफ़ेसर"},
                           {"नं.", "नंबर"},
                           {"ई.पू.", "ईसा पूर्व"},
                           {"ई. पू.", "ईसा पूर्व"},
                           {"ई॰पू॰", "ईसा पूर्व"},
                           {"ई॰ पू॰", "ईसा पूर्व"},
                           {"ई.", "ईसवी"},
                           {"सं.", "संख्या"},
                           {"पृ.", "पृष्ठ"},
                           {"कं.", "कंपनी"},
                           {"लि.", "लिमिटेड"},
                           {"क्र.", "क्रमांक"},
                           // Titles, ranks and professions before a name.
                           {"ले.", "लेफ्टिनेंट"},
                           {"ले. जन.", "लेफ्टिनेंट जनरल"},
                           {"ले.जन.", "लेफ्टिनेंट जनरल"},
                           {"कर्न.", "कर्नल"},
                           {"मे.", "मेजर"},
                           {"कै.", "कैप्टन"},
                           {"जन.", "जनरल"},
                           {"ब्रि.", "ब्रिगेडियर"},
                           {"स्व.", "स्वर्गीय"},
                           {"श्री.", "श्री"},
                           {"श्रीमती.", "श्रीमती"},
                           {"कु.", "कुमारी"},
                           {"सु.", "सुश्री"},
                           {"पं.", "पंडित"},
                           {"इं.", "इंजीनियर"},
                           {"एड.", "एडवोकेट"},
                           {"अधि.", "अधिवक्ता"},
                           {"न्या.", "न्यायमूर्ति"},
                           {"मा.", "माननीय"},
                           {"उ.", "उस्ताद"},
                           {"Dr.", "डॉक्टर"},
                           {"No.", "नंबर"},
                           {"Mr.", "मिस्टर"},
                           {"Mrs.", "मिसेज़"},
                           {"Ms.", "मिस"},
                           {"Prof.", "प्रोफ़ेसर"},
                           {"Lt.", "लेफ्टिनेंट"},
                           {"Col.", "कर्नल"},
                           {"Capt.", "कैप्टन"},
                           {"Gen.", "जनरल"},
                           {"Maj.", "मेजर"},
                           {"Smt.", "श्रीमती"},
                           {"Er.", "इंजीनियर"},
                           {"Adv.", "एडवोकेट"},
                           {"Sr.", "सीनियर"},
                           {"Jr.", "जूनियर"}};

// Latin letters named in Hindi, for addresses spelled letter by letter.
const std::vector<std::string> kLetterNames{"ए",  "बी", "सी", "डी", "ई",    "एफ़",  "जी",  "एच", "आई",
                                            "जे",  "के",  "एल", "एम", "एन",   "ओ",   "पी",  "क्यू", "आर",
                                            "एस", "टी", "यू",  "वी", "डब्ल्यू", "एक्स", "वाई", "ज़ेड"};

// ---- Pieces the extra tokens share -----------------------------------------------------------

Fst nonZeroDigit() { return anyByteOf("123456789"); }
Fst wholeDigits(int min, int max) { return concat({nonZeroDigit(), repeat(digit(), min - 1, max - 1)}); }
Fst space() { return drop(" "); }

// `min` to `max` digits named one by one.
Fst digitByDigit(int min, int max) { return digitNames(kBelowHundred, " ", min, max); }

Fst nameOf(const std::string& word) { return nameToken(insert(word)); }

// A number any size the cardinal reads, as a cardinal token.
Fst anyCardinal() { return cardinalToken(unionOf({wholeDigits(1, 19), accept("0")})); }

// ---- Ordinals ---------------------------------------------------------------------------------

// "1st", "16th", "4th फ्लोर": the English ordinal, written in Devanagari.
std::string englishNumber(int n);

std::string englishBelowHundred(int n) {
  static const std::vector<std::string> ones{
      "",   "वन",   "टू",    "थ्री",   "फ़ोर",    "फ़ाइव",   "सिक्स",    "सेवन",    "एट",   "नाइन",
      "टेन", "इलेवन", "ट्वेल्व", "थर्टीन", "फ़ोर्टीन", "फ़िफ़्टीन", "सिक्सटीन", "सेवनटीन", "एटीन", "नाइनटीन"};
  static const std::vector<std::string> tens{"",      "",       "ट्वेंटी", "थर्टी", "फ़ोर्टी",
                                             "फ़िफ़्टी", "सिक्सटी", "सेवेंटी", "एटी",  "नाइंटी"};
  if (n < 20) return ones[static_cast<std::size_t>(n)];
  return tens[static_cast<std::size_t>(n / 10)] +
         (n % 10 ? " " + ones[static_cast<std::size_t>(n % 10)] : "");
}

std::string englishNumber(int n) {
  std::string words;
  if (n >= 1000) words = englishBelowHundred(n / 1000) + " थाउज़ेंड";
  if (n % 1000 >= 100) words += (words.empty() ? "" : " ") + englishBelowHundred(n % 1000 / 100) + " हंड्रेड";
  if (n % 100) words += (words.empty() ? "" : " ") + englishBelowHundred(n % 100);
  return words;
}

std::string englishOrdinal(int n) {
  static const std::vector<std::string> ones{
      "",   "फ़र्स्ट", "सेकंड",   "थर्ड",   "फ़ोर्थ",   "फ़िफ़्थ",   "सिक्स्थ",   "सेवंथ",    "एटथ",  "नाइंथ",
      "टेंथ", "इलेवंथ", "ट्वेल्फ़्थ", "थर्टींथ", "फ़ोर्टींथ", "फ़िफ़्टींथ", "सिक्सटींथ", "सेवनटींथ", "एटींथ", "नाइनटींथ"};
  static const std::vector<std::string> tens{"",        "",         "ट्वेंटिएथ", "थर्टिएथ", "फ़ोर्टिएथ",
                                             "फ़िफ़्टिएथ", "सिक्सटिएथ", "सेवेंटिएथ", "एटिएथ",  "नाइंटिएथ"};
  const int rest = n % 100;
  std::string head;
  if (n >= 100) head = englishNumber(n - rest);
  if (rest == 0) return head + "्थ";  // हंड्रेड्थ, थाउज़ेंड्थ
  std::string last;
  if (rest < 20) {
    last = ones[static_cast<std::size_t>(rest)];
  } else if (rest % 10 == 0) {
    last = tens[static_cast<std::size_t>(rest / 10)];
  } else {
    last = englishBelowHundred(rest - rest % 10) + " " + ones[static_cast<std::size_t>(rest % 10)];
  }
  return head.empty() ? last : head + " " + last;
}

Fst englishOrdinals() {
  Pairs pairs;
  for (int n = 1; n <= 999; ++n)
    pairs.emplace_back(std::to_string(n) + std::string(text_processing::text::ordinalSuffix(n)),
                       englishOrdinal(n));
  return nameToken(stringMap(pairs));
}

// ---- Dates and years -------------------------------------------------------------------------

// "15-08" (day and month): the month with a leading zero, or a day past it, so that "10-12"
// stays a range; `inContext`, any day and month, for where a word before it names a date.
Fst dayMonthDates(bool inContext = false) {
  std::vector<Fst> dates;
  for (int m = 1; m <= 12; ++m) {
    Pairs days;
    for (int d = 1; d <= 31; ++d) {
      const std::string two = (d < 10 ? "0" : "") + std::to_string(d);
      if (inContext || m < 10 || d > m) {
        days.emplace_back(two, cardinal(d));
        if (d < 10) days.emplace_back(std::to_string(d), cardinal(d));
      }
    }
    std::vector<std::string> months{(m < 10 ? "0" : "") + std::to_string(m)};
    Pairs month;
    for (const auto& written : months) month.emplace_back(written, kMonths[static_cast<std::size_t>(m - 1)]);
    if (!days.empty()) {
      dates.push_back(concat({field("day", stringMap(days)), drop("-"), field("month", stringMap(month))}));
    }
  }
  return tokenOf(block("date", unionOf(dates)));
}

Fst yearWords(int first, int last);

// "08-15", "12-25-2023" and "12/25/2023" (month, then day): only where the day cannot be a
// month, so that "05-06-2023" stays day first and, without a year, only a month with a leading
// zero, so that "10-20" stays a range (`inContext`: any month, a word beside it names a date).
// Read day first, as every Hindi date is. A slash takes a year: "12/25" is a fraction.
Fst monthDayDates(bool inContext = false) {
  Pairs days;
  for (int d = 13; d <= 31; ++d) days.emplace_back(std::to_string(d), cardinal(d));
  Pairs padded, any;
  for (int m = 1; m <= 12; ++m) {
    const std::string& name = kMonths[static_cast<std::size_t>(m - 1)];
    any.emplace_back(std::to_string(m), name);
    if (m < 10) {
      padded.emplace_back("0" + std::to_string(m), name);
      any.emplace_back("0" + std::to_string(m), name);
    }
  }
  const Fst day = field("day", stringMap(days));
  const Fst year = field("year", yearWords(1000, 2099));
  std::vector<Fst> withYear;
  for (const char* mark : {"-", "/"})
    withYear.push_back(concat({field("month", stringMap(any)), drop(mark), day, drop(mark), year}));
  const Fst withoutYear = concat({field("month", stringMap(inContext ? any : padded)), drop("-"), day});
  return tokenOf(block("date", unionOf({unionOf(withYear), withoutYear})));
}

// "तारीख 12-25", "दिनांक 10-12": after a word that names a date, digits joined by a dash are
// a date, not a range; so is a month and a day past twelve before "को" ("12-31 को"), as no
// count of things takes it.
Fst datesInContext() {
  const Fst word = nameToken(acceptAny({"तारीख", "तारीख़", "दिनांक", "तिथि", "डेट"}));
  return unionOf({concat({word, space(), unionOf({dayMonthDates(true), monthDayDates(true)})}),
                  concat({monthDayDates(true), space(), nameToken(accept("को"))})});
}

Fst yearWords(int first, int last) {
  Pairs years;
  for (int y = first; y <= last; ++y) years.emplace_back(std::to_string(y), year(y));
  return stringMap(years);
}

// "सन् 1857", "1857 में", "1857-58": a year where the words around it make it one is read in
// hundreds.
std::vector<ExtraTokens> yearsInContext() {
  const Fst year = nameToken(yearWords(1000, 2099));
  const Fst before = nameToken(acceptAny({"सन्", "सन", "वर्ष", "साल", "इयर"}));
  const Fst after = nameToken(stringMap({{"में", "में"},
                                         {"से", "से"},
                                         {"तक", "तक"},
                                         {"के", "के"},
                                         {"की", "की"},
                                         {"का", "का"},
                                         {"ई.", "ईसवी"},
                                         {"ईसवी", "ईसवी"},
                                         {"ई.पू.", "ईसा पूर्व"},
                                         {"ई. पू.", "ईसा पूर्व"},
                                         {"AD", "ईसवी"},
                                         {"BC", "ईसा पूर्व"}}));
  Pairs shortYears;
  for (int y = 0; y <= 99; ++y) shortYears.emplace_back((y < 10 ? "0" : "") + std::to_string(y), cardinal(y));
  const Fst range = nameToken(concat({yearWords(1100, 1999), unionOf({drop("-"), drop("–")}), insert(" से "),
                                      unionOf({yearWords(1000, 2099), stringMap(shortYears)})}));
  return {{concat({before, space(), year}), 0.7f}, {concat({year, space(), after}), 0.7f}, {range, 0.75f}};
}

// "1990s", "1990 s", "'80s": the decade, "उन्नीस सौ नब्बे का दशक", and before a postposition
// "उन्नीस सौ नब्बे के दशक में" — not seconds, which no one counts in round tens of hundreds.
// Two digits take an apostrophe: "30s" is as often thirty seconds.
ExtraTokens decades() {
  Pairs years;
  for (int y = 1000; y <= 2090; y += 10) {
    for (const char* end : {"s", " s", "'s"}) years.emplace_back(std::to_string(y) + end, year(y));
  }
  for (int y = 10; y <= 90; y += 10) {
    years.emplace_back("'" + std::to_string(y) + "s", cardinal(y));
    years.emplace_back(std::to_string(y) + "'s", cardinal(y));
  }
  const Fst decade = stringMap(years);
  const Fst postposition =
      nameToken(acceptAny({"में", "से", "तक", "का", "की", "के", "पर", "को", "वाले", "वाली", "वाला"}));
  return {unionOf({nameToken(concat({decade, insert(" का दशक")})),
                   concat({nameToken(concat({decade, insert(" के दशक")})), space(), postposition})}),
          0.7f};
}

// ---- Times and fractions --------------------------------------------------------------------

// "10:30:15": hours, minutes and seconds; a zero minute or second is left out.
Fst timesWithSeconds() {
  Pairs hours;
  for (int h = 0; h <= 24; ++h) {
    hours.emplace_back(std::to_string(h), cardinal(h));
    if (h < 10) hours.emplace_back("0" + std::to_string(h), cardinal(h));
  }
  Pairs minutes{{"00", ""}}, seconds{{"00", ""}};
  for (int n = 1; n <= 59; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    minutes.emplace_back(two, " " + cardinal(n) + " मिनट");
    seconds.emplace_back(two, " " + cardinal(n) + " सेकंड");
  }
  return nameToken(concat({stringMap(hours), insert(" बजकर"), drop(":"), stringMap(minutes), drop(":"),
                           stringMap(seconds), optional(concat({space(), drop("बजे")}))}));
}

// "4.5 yr", "2.5 घंटे", "1.5 किलो": a quarter, a half or three quarters with a unit of time or
// a spoken Hindi measure word reads डेढ़, ढाई, साढ़े, सवा, पौने. Written unit symbols of mass
// or length keep the decimal reading ("3.5 kg").
Pairs quarterAmounts() {
  Pairs amounts;
  for (int n = 1; n <= 99; ++n) {
    const std::string whole = std::to_string(n);
    const std::string half = n == 1 ? "डेढ़" : n == 2 ? "ढाई" : "साढ़े " + cardinal(n);
    amounts.emplace_back(whole + ".5", half);
    amounts.emplace_back(whole + ".50", half);
    amounts.emplace_back(whole + ".25", n == 1 ? std::string("सवा") : "सवा " + cardinal(n));
    amounts.emplace_back(whole + ".75", "पौने " + cardinal(n + 1));
  }
  return amounts;
}

const std::vector<std::string> kAmountScales{"हज़ार", "हजार", "लाख", "करोड़", "अरब"};
// The scale words as they are written in English.
const Pairs kLatinScales{{"lakh", "लाख"}, {"lakhs", "लाख"}, {"crore", "करोड़"}, {"crores", "करोड़"}};

Fst fractionWords() {
  const Pairs amounts = quarterAmounts();
  const Pairs symbols{{"k", "हज़ार"},   {"K", "हज़ार"},    {"h", "घंटे"},     {"hr", "घंटे"}, {"hrs", "घंटे"},
                      {"min", "मिनट"}, {"mins", "मिनट"}, {"sec", "सेकंड"},  {"s", "सेकंड"}, {"yr", "साल"},
                      {"yrs", "साल"},  {"year", "साल"},  {"years", "साल"}};
  const std::vector<std::string> words{"घंटे",    "घंटा",   "मिनट", "सेकंड",   "साल",  "वर्ष",  "दिन",  "महीने",
                                       "महीना", "हफ़्ते",   "हफ्ते",  "सप्ताह", "किलो", "लीटर", "दर्जन", "कप",
                                       "चम्मच",  "गिलास", "रोटी", "गज",    "बीघा", "एकड़",  "फीट",  "इंच"};
  // Scale words too: "1.5 करोड़" is डेढ़ करोड़.
  const Fst unit =
      unionOf({stringMap(symbols), acceptAny(words), acceptAny(kAmountScales), stringMap(kLatinScales)});
  return nameToken(concat({stringMap(amounts), unionOf({space(), accept("")}), insert(" "), unit}));
}

// "₹5 लाख", "₹2.5 करोड़": the scale word comes before the currency, पाँच लाख रुपये, ढाई करोड़ रुपये.
Fst scaledMoney(const Language& language) {
  const Fst amount =
      concat({unionOf({cardinalToken(wholeDigits(1, 3)), nameToken(stringMap(quarterAmounts()))}), space(),
              nameToken(unionOf({acceptAny(kAmountScales), stringMap(kLatinScales)}))});
  // Lakhs and crores are counted in rupees, and dollars: one branch for each, whatever its sign
  // (every currency would double the grammar).
  std::map<std::string, std::vector<Fst>> signs;
  for (const Currency& currency : language.currencies) {
    if (currency.before && (currency.majorPlural == "रुपये" || currency.majorPlural == "डॉलर"))
      signs[currency.majorPlural].push_back(drop(currency.symbol));
  }
  std::vector<Fst> amounts;
  for (const auto& [name, written] : signs)
    amounts.push_back(concat({unionOf(written), optional(space()), amount, nameOf(name)}));
  return unionOf(amounts);
}

// "3 1/4" is "तीन और एक बटा चार"; any numerator and denominator are read in the Indian scales.
// A fraction character may be glued to the whole part: "2½" is "दो और एक बटा दो".
std::vector<ExtraTokens> fractions(const Language& language) {
  const Fst fraction = concat({anyCardinal(), drop("/"), nameOf("बटा"), anyCardinal()});
  const Fst character = tokenOf(fractionCharacterBlock(language));
  const Fst mixed = unionOf(
      {concat({space(), nameOf("और"), unionOf({fraction, character})}), concat({nameOf("और"), character})});
  return {{concat({anyCardinal(), mixed}), 0.9f}, {fraction, 0.96f}};
}

// "3x4", "4 x 5 मीटर": dimensions, read with बाई.
Fst dimensions(Readings& readings) { return rangeTokens(readings, {"x", "X", "×"}, "बाई"); }

// ---- Telephone numbers, PIN and ZIP codes ---------------------------------------------------------

const std::vector<std::string> kPlaces{
    // States and union territories.
    "उत्तर प्रदेश", "बिहार", "महाराष्ट्र", "राजस्थान", "मध्य प्रदेश", "गुजरात", "कर्नाटक", "तमिलनाडु", "तमिल नाडु", "केरल",
    "पंजाब", "हरियाणा", "झारखंड", "छत्तीसगढ़", "ओडिशा", "उड़ीसा", "असम", "उत्तराखंड", "हिमाचल प्रदेश", "तेलंगाना",
    "आंध्र प्रदेश", "पश्चिम बंगाल", "गोवा", "सिक्किम", "मणिपुर", "मेघालय", "मिज़ोरम", "नागालैंड", "त्रिपुरा", "अरुणाचल प्रदेश",
    "दिल्ली", "जम्मू", "कश्मीर", "लद्दाख", "पुडुचेरी", "चंडीगढ़",
    // Cities.
    "नई दिल्ली", "मुंबई", "कोलकाता", "चेन्नई", "बेंगलुरु", "बेंगलूरु", "बैंगलोर", "हैदराबाद", "अहमदाबाद", "पुणे", "जयपुर",
    "लखनऊ", "कानपुर", "नागपुर", "इंदौर", "भोपाल", "पटना", "वडोदरा", "लुधियाना", "आगरा", "नासिक", "वाराणसी", "मेरठ",
    "राजकोट", "श्रीनगर", "अमृतसर", "इलाहाबाद", "प्रयागराज", "रांची", "रायपुर", "गुवाहाटी", "देहरादून", "शिमला",
    "भुवनेश्वर", "कटक", "मैसूर", "कोच्चि", "तिरुवनंतपुरम", "कोयंबटूर", "मदुरै", "विशाखापत्तनम", "विजयवाड़ा", "गया", "जोधपुर",
    "उदयपुर", "कोटा", "अजमेर", "ग्वालियर", "जबलपुर", "गोरखपुर", "बरेली", "अलीगढ़", "मथुरा", "नोएडा", "गुड़गांव",
    "गुरुग्राम", "फ़रीदाबाद", "फरीदाबाद", "गाज़ियाबाद", "गाजियाबाद", "सूरत", "मुजफ्फरपुर", "मुज़फ़्फ़रपुर", "भागलपुर",
    "दरभंगा", "धनबाद", "जमशेदपुर", "बोकारो", "हरिद्वार", "ऋषिकेश", "अयोध्या", "झांसी", "बीकानेर", "सीकर", "अलवर",
    "हिसार", "रोहतक", "पानीपत", "करनाल", "अंबाला", "जालंधर", "पटियाला", "सोलापुर", "औरंगाबाद", "कोल्हापुर", "ठाणे",
    "नवी मुंबई", "भिलाई", "बिलासपुर",
    // The largest cities as they are written in English.
    "Delhi", "New Delhi", "Mumbai", "Kolkata", "Chennai", "Bengaluru", "Bangalore", "Hyderabad", "Ahmedabad",
    "Pune", "Jaipur", "Lucknow", "Kanpur", "Nagpur", "Indore", "Bhopal", "Patna", "Chandigarh", "Noida",
    "Gurgaon", "Gurugram", "Varanasi", "Agra", "Surat", "Kochi", "Goa"};
const std::vector<std::string> kPinWords{"पिन",      "पिन कोड", "पिनकोड",    "पिन कोड नंबर", "पिन नंबर",
                                         "PIN",      "Pin",     "PIN Code",  "Pin Code",    "Pin code",
                                         "PIN code", "Pincode", "पोस्टल कोड", "ज़िप कोड"};
const std::vector<std::string> kPhoneWords{
    "कॉल करें", "कॉल",     "फोन",    "फ़ोन",    "फोन नंबर", "फ़ोन नंबर",     "मोबाइल",  "मोबाइल नंबर", "मो.",
    "संपर्क",   "संपर्क करें", "टेलीफोन", "टेलीफ़ोन", "हेल्पलाइन", "हेल्पलाइन नंबर", "व्हाट्सएप", "Tel",        "Tel.",
    "Ph",     "Ph.",     "Phone",  "Mob",    "Mob.",    "चाइल्डलाइन",   "डायल करें", "डायल"};
// The words before a short helpline: not "फोन", as "फोन 1500 रुपये का" is a price.
const std::vector<std::string> kHelplineWords{"हेल्पलाइन", "हेल्पलाइन नंबर", "चाइल्डलाइन",
                                              "डायल करें", "डायल",        "कॉल करें"};
const std::vector<std::string> kStateCodes{
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "DC"};

// A label and what may stand between it and its number: "पटना 800001", "पटना - 800001",
// "मुंबई, 400001", "पिन कोड: 800001". A comma or colon stays with the label.
Fst labelled(const std::vector<std::string>& labels) {
  const Fst mark = optional(unionOf({accept(","), accept(":"), concat({drop(" "), accept(":")})}));
  const Fst dash = optional(unionOf({drop("-"), drop(" -"), drop(" - "), drop("- ")}));
  return concat({nameToken(concat({acceptAny(labels), mark})), unionOf({space(), dash}), optional(space())});
}

// Digits with single spaces or hyphens between them, `min` to `max` digits, named one by one.
Fst spacedDigits(int min, int max) {
  const Fst one = digitByDigit(1, 1);
  const Fst gap = optional(unionOf({drop(" "), drop("-")}));
  return concat({one, repeat(concat({gap, insert(" "), one}), min - 1, max - 1)});
}

// Codes and numbers a label before them makes so, read digit by digit: a PIN code after a
// place or "पिन कोड", a ZIP code after a US state, a telephone number after "फोन" from the seven
// digits of a local landline on ("फ़ोन 150000 रुपये का" is a price).
std::vector<ExtraTokens> labelledCodes() {
  // Six digits, run together or split in threes ("110 001").
  const Fst pin =
      unionOf({compose(concat({nonZeroDigit(), repeat(digit(), 5, 5)}), digitByDigit(6, 6)),
               concat({compose(concat({nonZeroDigit(), repeat(digit(), 2, 2)}), digitByDigit(3, 3)),
                       cross(" ", " "), digitByDigit(3, 3)})});
  const Fst zip = concat({digitByDigit(5, 5), optional(concat({cross("-", " "), digitByDigit(4, 4)}))});
  const Fst helpline = compose(concat({accept("1"), repeat(digit(), 2, 4)}), digitByDigit(3, 5));
  return {
      {concat({labelled(kPlaces), nameToken(pin)}), 0.7f},
      {concat({labelled(kPinWords), nameToken(unionOf({pin, zip}))}), 0.7f},
      {concat({nameToken(acceptAny(kStateCodes)), space(), nameToken(zip)}), 0.7f},
      {concat({labelled(kPhoneWords), nameToken(spacedDigits(7, 15))}), 0.7f},
      // Helplines ("112", "1098", "14567") after a telephone word or before "पर कॉल".
      {concat({labelled(kHelplineWords), nameToken(helpline)}), 0.7f},
      {concat({nameToken(helpline), space(), nameToken(accept("पर")), space(),
               nameToken(acceptAny({"कॉल", "फोन", "फ़ोन", "डायल", "संपर्क"}))}),
       0.7f},
  };
}

// Telephone numbers, read digit by digit: ten-digit mobiles from 6 to 9 ("98765 43210"), with
// or without +91, trunk codes with a leading zero ("011-23456789"), toll-free numbers,
// landlines written with a hyphen ("2233-445566") and a country code with the number run
// together ("+4930123456").
std::vector<ExtraTokens> telephones() {
  const Fst d = digit();
  const auto run = [&](int n) { return repeat(d, n, n); };
  const auto spoken = [&](const Fst& written) { return compose(written, digitByDigit(1, 16)); };
  const Fst gap = concat({unionOf({drop(" "), drop("-")}), insert(" ")});
  const Fst sep = unionOf({drop(" "), drop("-")});
  // Ten digits run together or grouped 5-5, 4-3-3 or 3-3-4.
  const Fst mobile =
      spoken(concat({anyByteOf("6789"), unionOf({run(9), concat({run(4), sep, run(5)}),
                                                 concat({run(3), sep, run(3), sep, run(3)}),
                                                 concat({run(2), sep, run(3), sep, run(4)})})}));
  // "+91", or a bare "91" before a mobile number, which no quantity runs into.
  const Fst country =
      concat({unionOf({cross("+91", "प्लस नौ एक"), cross("91", "नौ एक")}), optional(sep), insert(" ")});
  // A trunk code in brackets: "(011) 23456789", "+91 (11) 2345 6789".
  const Fst trunkCode =
      unionOf({spoken(concat({accept("0"), repeat(d, 2, 4)})),
               concat({drop("("), spoken(concat({optional(accept("0")), nonZeroDigit(), repeat(d, 1, 3)})),
                       drop(")")})});
  const Fst trunk =
      concat({optional(concat({cross("+91", "प्लस नौ एक"), optional(sep), insert(" ")})), trunkCode, gap,
              spoken(unionOf({repeat(d, 6, 8), concat({run(4), drop(" "), run(4)})}))});
  // Toll-free numbers grouped 4-3-4 or run together ("18004251234").
  const Fst tollFree = unionOf({concat({spoken(accept("1800")), gap, spoken(run(3)), gap, spoken(run(4))}),
                                spoken(concat({accept("1800"), repeat(d, 6, 7)}))});
  const Fst landline = concat({spoken(concat({nonZeroDigit(), repeat(d, 1, 4)})), drop("-"), insert(" "),
                               spoken(concat({nonZeroDigit(), repeat(d, 5, 7)}))});
  const Fst international = concat({cross("+", "प्लस "), digitByDigit(8, 15)});
  return {
      {nameToken(concat({optional(country), mobile})), 0.75f},
      {nameToken(trunk), 0.8f},
      {nameToken(tollFree), 0.75f},
      {nameToken(landline), 0.8f},
      {nameToken(international), 0.8f},
  };
}

// "मकान नं. 12/3", "फ्लैट नंबर 4-5": house numbers, the slash or hyphen read as a word.
Fst houseNumbers() {
  const Fst label = nameToken(stringMap({{"मकान नं.", "मकान नंबर"},
                                         {"मकान नंबर", "मकान नंबर"},
                                         {"मकान", "मकान"},
                                         {"नं.", "नंबर"},
                                         {"फ्लैट", "फ्लैट"},
                                         {"ब्लॉक", "ब्लॉक"},
                                         {"फ़्लैट", "फ़्लैट"},
                                         {"फ्लैट नं.", "फ्लैट नंबर"},
                                         {"फ्लैट नंबर", "फ्लैट नंबर"},
                                         {"प्लॉट", "प्लॉट"},
                                         {"प्लॉट नं.", "प्लॉट नंबर"},
                                         {"प्लॉट नंबर", "प्लॉट नंबर"},
                                         {"हाउस नंबर", "हाउस नंबर"},
                                         {"क्वार्टर", "क्वार्टर"},
                                         {"H.No.", "हाउस नंबर"},
                                         {"#", "नंबर"}}));
  Pairs letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    letters.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'A')]);
  const Fst part = unionOf({cardinalToken(wholeDigits(1, 5)), nameToken(stringMap(letters))});
  // A letter after a hyphen is the number's own ("12-A" is बारह ए).
  const Fst mark = unionOf({concat({drop("/"), nameOf("स्लैश"), part}),
                            concat({drop("-"), nameOf("डैश"), cardinalToken(wholeDigits(1, 5))})});
  // "32A/5": the number may carry its letter.
  const Fst number = concat({cardinalToken(wholeDigits(1, 5)), optional(nameToken(stringMap(letters)))});
  // "A-32": a block letter first.
  const Fst first = unionOf({number, nameToken(stringMap(letters))});
  return unionOf({concat({label, space(), first, star(mark)}),
                  concat({label, space(), cardinalToken(wholeDigits(1, 5)), optional(drop("-")),
                          nameToken(stringMap(letters))})});
}

// "32A", "114B", "32-A": a number with a capital letter glued or hyphened after it, the letter
// named in Hindi.
Fst lettered() {
  Pairs letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    letters.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'A')]);
  return concat({cardinalToken(wholeDigits(1, 4)), optional(drop("-")), nameToken(stringMap(letters))});
}

// ---- Addresses ----------------------------------------------------------------------------------

// Letters named one by one, digits too, and the marks of an address.
Fst spelled(const Pairs& marks) {
  Pairs pieces = marks;
  for (int d = 0; d <= 9; ++d)
    pieces.emplace_back(std::to_string(d), kBelowHundred[static_cast<std::size_t>(d)]);
  for (char c = 'a'; c <= 'z'; ++c) {
    pieces.emplace_back(std::string(1, c), kLetterNames[static_cast<std::size_t>(c - 'a')]);
    pieces.emplace_back(std::string(1, static_cast<char>(c - 'a' + 'A')),
                        kLetterNames[static_cast<std::size_t>(c - 'a')]);
  }
  const Fst piece = stringMap(pieces);
  return concat({piece, star(concat({insert(" "), piece}))});
}

// Bare domains ("wikipedia.org"), IPv4 addresses ("10.1.2.3"), file names ("notes.txt") and
// paths ("/usr/bin", "C:\Windows"), letters spelled, each mark named.
std::vector<ExtraTokens> addresses() {
  const Fst dot = cross(".", " डॉट ");
  const Fst name = spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}});
  // Each in small letters and in capitals ("WWW.SITE.COM").
  Pairs tlds{{"com", "कॉम"},   {"org", "ऑर्ग"}, {"net", "नेट"},      {"in", "इन"},   {"gov", "गव"},
             {"info", "इन्फ़ो"}, {"co", "को"},   {"edu", "ई डी यू"},  {"io", "आई ओ"}, {"uk", "यू के"},
             {"us", "यू एस"},   {"ac", "ए सी"}, {"nic", "एन आई सी"}};
  for (std::size_t i = 0, n = tlds.size(); i < n; ++i) {
    std::string capitals = tlds[i].first;
    for (char& c : capitals) c = static_cast<char>(c - 'a' + 'A');
    tlds.emplace_back(capitals, tlds[i].second);
  }
  const Fst tld = stringMap(tlds);
  const Fst domain = concat({name, star(concat({dot, name})), dot, tld});
  const Fst octet = compose(repeat(digit(), 1, 3), digitByDigit(1, 3));
  const Fst ip = concat({octet, repeat(concat({dot, octet}), 3, 3)});
  const Fst extension =
      compose(acceptAny({"txt", "pdf",  "doc", "docx", "xls", "xlsx", "ppt",  "pptx", "jpg", "jpeg",
                         "png", "gif",  "mp3", "mp4",  "zip", "csv",  "html", "htm",  "exe", "py",
                         "cpp", "java", "js",  "json", "xml", "apk",  "wav",  "avi",  "mkv", "md",
                         "log", "ini",  "cfg", "sh",   "bat", "odt",  "rar",  "svg"}),
              spelled({}));
  const Fst file = concat({name, dot, extension});
  const Fst segment = spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}, {".", "डॉट"}});
  const Fst slash = cross("/", "स्लैश");
  const Fst unixPath =
      concat({slash, insert(" "), segment, star(concat({insert(" "), slash, insert(" "), segment})),
              optional(concat({insert(" "), slash}))});
  const Fst backslash = cross("\\", "बैकवर्ड स्लैश");
  const Fst windowsPath = concat({spelled({}), cross(":", " कोलन "), backslash,
                                  star(concat({insert(" "), segment, insert(" "), backslash})),
                                  optional(concat({insert(" "), segment}))});
  // Web addresses are spelled like bare domains; their slashes are forward slashes.
  const Fst forward = cross("/", "फॉरवर्ड स्लैश");
  const Fst protocol = concat({stringMap({{"http://", "एच टी टी पी"}, {"https://", "एच टी टी पी एस"}}),
                               insert(" कोलन फॉरवर्ड स्लैश फॉरवर्ड स्लैश ")});
  const Fst www = unionOf({cross("www.", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट "), cross("WWW.", "डब्ल्यू डब्ल्यू डब्ल्यू डॉट ")});
  const Fst webSegment =
      spelled({{"-", "डैश"}, {"_", "अंडरस्कोर"}, {".", "डॉट"}, {"?", "प्रश्नचिह्न"}, {"=", "बराबर"}, {"&", "एंड"}});
  const Fst webPath = plus(concat({insert(" "), forward, optional(concat({insert(" "), webSegment}))}));
  const Fst port = concat({cross(":", " कोलन "), compose(repeat(digit(), 1, 5), digitByDigit(1, 5))});
  const Fst url =
      concat({unionOf({concat({protocol, optional(www)}), www}), domain, optional(port), optional(webPath)});
  // Costlier than the electronic class, which reads e-mail addresses.
  return {{nameToken(concat({domain, optional(webPath)})), 5.0f},
          {nameToken(url), 0.8f},
          {nameToken(ip), 0.8f},
          {nameToken(file), 0.85f},
          {nameToken(unionOf({unixPath, windowsPath})), 0.85f}};
}

ExtraTokens dottedUnits();

std::vector<ExtraTokens> extras(Readings& readings) {
  std::vector<ExtraTokens> tokens = telephones();
  for (auto& more : labelledCodes()) tokens.push_back(std::move(more));
  for (auto& more : yearsInContext()) tokens.push_back(std::move(more));
  for (auto& more : fractions(readings.language())) tokens.push_back(std::move(more));
  for (auto& more : addresses()) tokens.push_back(std::move(more));
  const std::vector<ExtraTokens> rest{
      {rangeTokens(readings, {"-", "–", "—"}, "से"), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(kAbbreviations), 0.9f},
      {englishOrdinals(), 0.9f},
      {dayMonthDates(), 0.7f},
      {monthDayDates(), 0.7f},
      {datesInContext(), 0.7f},
      decades(),
      dottedUnits(),
      {timesWithSeconds(), 0.8f},
      {fractionWords(), 0.8f},
      {scaledMoney(readings.language()), 0.8f},
      {dimensions(readings), 0.85f},
      {houseNumbers(), 0.8f},
      {lettered(), 1.2f},
      // Stone only with a space before it: "1st" is the English ordinal.
      {concat({anyCardinal(), space(), nameToken(cross("st", "स्टोन"))}), 0.9f},
      // A leading zero: "007" is read digit by digit.
      {nameToken(compose(concat({accept("0"), plus(digit())}), digitByDigit(2, 19))), 0.95f},
  };
  tokens.insert(tokens.end(), rest.begin(), rest.end());
  return tokens;
}

struct UnitWords {
  std::string symbol;
  std::string singular;
  std::string plural = {};  // the same as the singular when empty
};

const std::vector<UnitWords> kUnitWords{{"nm", "नैनोमीटर"},
                                        {"µm", "माइक्रोमीटर"},
                                        {"mm", "मिलीमीटर"},
                                        {"cm", "सेंटीमीटर"},
                                        {"m", "मीटर"},
                                        {"km", "किलोमीटर"},
                                        {"in", "इंच"},
                                        {"inch", "इंच"},
                                        {"ft", "फीट"},
                                        {"feet", "फीट"},
                                        {"yd", "गज"},
                                        {"mi", "मील"},
                                        {"mile", "मील"},
                                        {"miles", "मील"},
                                        {"mg", "मिलीग्राम"},
                                        {"cg", "सेंटीग्राम"},
                                        {"dg", "डेसीग्राम"},
                                        {"µg", "माइक्रोग्राम"},
                                        {"g", "ग्राम"},
                                        {"gm", "ग्राम"},
                                        {"kg", "किलोग्राम"},
                                        {"qtl", "क्विंटल"},
                                        {"q", "क्विंटल"},
                                        {"t", "टन"},
                                        {"lb", "पाउंड"},
                                        {"lbs", "पाउंड"},
                                        {"oz", "औंस"},
                                        {"ml", "मिलीलीटर"},
                                        {"l", "लीटर"},
                                        {"L", "लीटर"},
                                        {"ltr", "लीटर"},
                                        {"kl", "किलोलीटर"},
                                        {"gal", "गैलन"},
                                        {"qt", "क्वार्ट"},
                                        {"pt", "पिंट"},
                                        {"cc", "सीसी"},
                                        {"m²", "वर्ग मीटर"},
                                        {"km²", "वर्ग किलोमीटर"},
                                        {"cm²", "वर्ग सेंटीमीटर"},
                                        {"sq ft", "वर्ग फीट"},
                                        {"sq. ft.", "वर्ग फीट"},
                                        {"sq.ft.", "वर्ग फीट"},
                                        {"sq. ft", "वर्ग फीट"},
                                        {"sq.ft", "वर्ग फीट"},
                                        {"sq m", "वर्ग मीटर"},
                                        {"sq km", "वर्ग किलोमीटर"},
                                        {"ha", "हेक्टेयर"},
                                        {"acre", "एकड़"},
                                        {"acres", "एकड़"},
                                        {"ac", "एकड़"},
                                        {"m³", "घन मीटर"},
                                        {"cm³", "घन सेंटीमीटर"},
                                        {"ms", "मिलीसेकंड"},
                                        {"s", "सेकंड"},
                                        {"sec", "सेकंड"},
                                        {"min", "मिनट"},
                                        {"mins", "मिनट"},
                                        {"h", "घंटा", "घंटे"},
                                        {"hr", "घंटा", "घंटे"},
                                        {"hrs", "घंटे"},
                                        {"yr", "साल"},
                                        {"yrs", "साल"},
                                        {"km/h", "किलोमीटर प्रति घंटा"},
                                        {"km/hr", "किलोमीटर प्रति घंटा"},
                                        {"kmph", "किलोमीटर प्रति घंटा"},
                                        {"mph", "मील प्रति घंटा"},
                                        {"mi/hr", "मील प्रति घंटा"},
                                        {"mi/h", "मील प्रति घंटा"},
                                        {"m/s", "मीटर प्रति सेकंड"},
                                        {"/hr", "प्रति घंटा"},
                                        {"/h", "प्रति घंटा"},
                                        {"W", "वाट"},
                                        {"kW", "किलोवाट"},
                                        {"MW", "मेगावाट"},
                                        {"GW", "गीगावाट"},
                                        {"kWh", "किलोवाट घंटा", "किलोवाट घंटे"},
                                        {"V", "वोल्ट"},
                                        {"kV", "किलोवोल्ट"},
                                        {"mA", "मिलीएम्पियर"},
                                        {"mAh", "मिलीएम्पियर घंटा", "मिलीएम्पियर घंटे"},
                                        {"Hz", "हर्ट्ज़"},
                                        {"kHz", "किलोहर्ट्ज़"},
                                        {"MHz", "मेगाहर्ट्ज़"},
                                        {"GHz", "गीगाहर्ट्ज़"},
                                        {"KB", "किलोबाइट"},
                                        {"kB", "किलोबाइट"},
                                        {"MB", "मेगाबाइट"},
                                        {"GB", "गीगाबाइट"},
                                        {"TB", "टेराबाइट"},
                                        {"kbps", "किलोबिट प्रति सेकंड"},
                                        {"Mbps", "मेगाबिट प्रति सेकंड"},
                                        {"Gbps", "गीगाबिट प्रति सेकंड"},
                                        {"dB", "डेसिबल"},
                                        {"cal", "कैलोरी"},
                                        {"kcal", "किलोकैलोरी"},
                                        {"kJ", "किलोजूल"},
                                        {"Pa", "पास्कल"},
                                        {"hPa", "हेक्टोपास्कल"},
                                        {"bar", "बार"},
                                        {"°C", "डिग्री सेल्सियस"},
                                        {"°F", "डिग्री फ़ारेनहाइट"},
                                        {"°", "डिग्री"},
                                        {"%", "प्रतिशत"},
                                        // "5k", "10 k": thousands, as the scale word reads them.
                                        {"crore", "करोड़"},
                                        {"crores", "करोड़"},
                                        {"lakh", "लाख"},
                                        {"lakhs", "लाख"},
                                        {"ppm", "पीपीएम"},
                                        {"rpm", "आरपीएम"},
                                        {"psi", "पीएसआई"},
                                        {"mg/dl", "मिलीग्राम प्रति डेसीलीटर"},
                                        {"mg/dL", "मिलीग्राम प्रति डेसीलीटर"},
                                        {"pcs", "पीस"},
                                        {"doz", "दर्जन"},
                                        {"kts", "नॉट"},
                                        {"bigha", "बीघा"},
                                        {"mtr", "मीटर"},
                                        {"mtrs", "मीटर"},
                                        {"Ltr", "लीटर"},
                                        {"k", "हज़ार"},
                                        {"K", "हज़ार"},
                                        {"किमी", "किलोमीटर"},
                                        {"कि.मी.", "किलोमीटर"},
                                        {"किग्रा", "किलोग्राम"},
                                        {"कि.ग्रा.", "किलोग्राम"},
                                        {"ग्रा.", "ग्राम"},
                                        {"मी.", "मीटर"},
                                        {"से.मी.", "सेंटीमीटर"},
                                        {"मि.ली.", "मिलीलीटर"},
                                        {"ली.", "लीटर"}};

// "5 mi. दूर", "1 hr. लगा": a unit of Latin letters with its abbreviation's dot, read only with
// more text after it, as a final dot is the sentence's.
ExtraTokens dottedUnits() {
  Pairs singular{{"st.", "स्टोन"}}, plural{{"st.", "स्टोन"}};
  for (const auto& unit : kUnitWords) {
    const bool letters = std::all_of(unit.symbol.begin(), unit.symbol.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (!letters) continue;
    singular.emplace_back(unit.symbol + ".", unit.singular);
    plural.emplace_back(unit.symbol + ".", unit.plural.empty() ? unit.singular : unit.plural);
  }
  // A space before the unit: "1st." is the English ordinal.
  const Fst notOne = unionOf({accept("0"), anyByteOf("23456789"), wholeDigits(2, 19)});
  ExtraTokens tokens{unionOf({concat({cardinalToken(accept("1")), space(), nameToken(stringMap(singular))}),
                              concat({cardinalToken(notOne), space(), nameToken(stringMap(plural))})}),
                     0.85f};
  tokens.notFinal = true;
  return tokens;
}

// The table, and its symbols in other cases where no currency code is written so.
std::vector<Unit> units(const std::vector<Currency>& currencies) {
  std::vector<Unit> table;
  for (const auto& unit : kUnitWords) {
    table.push_back({unit.symbol, unit.singular, unit.plural.empty() ? unit.singular : unit.plural});
  }
  std::vector<std::string> codes;
  for (const auto& currency : currencies) codes.push_back(currency.symbol);
  // "5 Hr", "2 Kg": a symbol of small letters is written capitalised too; so is the quintal's
  // "Q", as no count of things in Hindi takes a Latin capital apart from its number.
  std::set<std::string> taken(codes.begin(), codes.end());
  for (const auto& unit : table) taken.insert(unit.symbol);
  std::vector<Unit> capitalised;
  for (const auto& unit : table) {
    const std::string& s = unit.symbol;
    const bool small = std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!small || (s.size() < 2 && s != "q")) continue;
    Unit variant = unit;
    variant.symbol[0] = static_cast<char>(s[0] - 'a' + 'A');
    if (taken.insert(variant.symbol).second) capitalised.push_back(variant);
  }
  table.insert(table.end(), capitalised.begin(), capitalised.end());
  return withOtherCases(table, codes);
}

Language build() {
  Language l;
  l.code = "hi";
  l.cardinal = kCardinal;
  l.minus = "ऋण";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  l.indianGrouping = true;
  l.nativeDigits = {{"०", "0"}, {"१", "1"}, {"२", "2"}, {"३", "3"}, {"४", "4"},
                    {"५", "5"}, {"६", "6"}, {"७", "7"}, {"८", "8"}, {"९", "9"}};
  l.point = "दशमलव";
  l.digits.assign(kBelowHundred.begin(), kBelowHundred.begin() + 10);
  // The writer's suffix keeps its agreement: "45वें" is पैंतालीसवें, "३री" तीसरी.
  for (const char* suffix : {"ला", "रा", "था", "ठा", "वां", "वाँ"})
    l.ordinals.push_back({"", suffix, &kOrdinal, 12});
  for (const char* suffix : {"ली", "री", "थी", "ठी", "वीं"})
    l.ordinals.push_back({"", suffix, &kOrdinalFeminine, 12});
  for (const char* suffix : {"ले", "रे", "थे", "ठे", "वें"})
    l.ordinals.push_back({"", suffix, &kOrdinalOblique, 12});

  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "बटा ", ""}};

  l.months = kMonths;
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  // English month names and their abbreviations, as dates in Hindi text are often written.
  for (const auto& [english, m] : std::vector<std::pair<const char*, int>>{
           {"January", 1},   {"February", 2},  {"March", 3},  {"April", 4},     {"May", 5},
           {"June", 6},      {"July", 7},      {"August", 8}, {"September", 9}, {"October", 10},
           {"November", 11}, {"December", 12}, {"Jan", 1},    {"Feb", 2},       {"Mar", 3},
           {"Apr", 4},       {"Jun", 6},       {"Jul", 7},    {"Aug", 8},       {"Sep", 9},
           {"Sept", 9},      {"Oct", 10},      {"Nov", 11},   {"Dec", 12}}) {
    const std::string written = english;
    const std::string& month = kMonths[static_cast<std::size_t>(m - 1)];
    l.writtenMonths.emplace_back(written, month);
    if (written.size() <= 4) l.writtenMonths.emplace_back(written + ".", month);
  }
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthNumber, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthNumber, P::year}, {".", "."}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"/", "/"}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName, P::year}, {" ", ", "}, ""},
                   {{P::day, P::monthName, P::year}, {"-", "-"}, ""},
                   // "अगस्त 15, 1947": still read day first.
                   {{P::monthName, P::day, P::year}, {" ", ", "}, ""},
                   {{P::monthName, P::day, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName}, {" "}, ""},
                   {{P::monthName, P::year}, {" "}, ""},
                   {{P::monthNumber, P::year}, {"-"}, ""},
                   {{P::monthNumber, P::year}, {"/"}, ""}};
  l.day = [](int d) { return cardinal(d); };
  l.year = year;
  l.dateOrder = {{"day", "", "", true}, {"month", "", ""}, {"year", "", "", true}};

  l.hour = [](int h) { return cardinal(h); };
  l.minute = [](int m) { return "बजकर " + cardinal(m) + " मिनट"; };
  l.fullHour = "बजे";
  l.timeEnds = {"बजे"};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}};

  l.currencies = {{"₹", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"Rs.", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"रु", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"$", true, "डॉलर", "डॉलर", "सेंट", "सेंट"}};
  for (const char* rupee : {"Rs", "रु.", "INR", "inr"}) {
    l.currencies.push_back({rupee, true, "रुपया", "रुपये", "पैसा", "पैसे"});
    l.currencies.push_back({rupee, false, "रुपया", "रुपये", "पैसा", "पैसे"});
  }
  for (const char* dollar : {"USD", "usd"}) {
    l.currencies.push_back({dollar, true, "डॉलर", "डॉलर", "सेंट", "सेंट"});
    l.currencies.push_back({dollar, false, "डॉलर", "डॉलर", "सेंट", "सेंट"});
  }
  l.currencies.push_back({"€", true, "यूरो", "यूरो", "सेंट", "सेंट"});
  l.currencies.push_back({"EUR", false, "यूरो", "यूरो", "सेंट", "सेंट"});
  for (const Currency& currency : std::vector<Currency>{{"£", true, "पाउंड", "पाउंड", "पेनी", "पेंस"},
                                                        {"₺", true, "लीरा", "लीरा", "कुरुश", "कुरुश"},
                                                        {"₩", true, "वॉन", "वॉन", "जिओन", "जिओन"},
                                                        {"৳", true, "टका", "टका", "पैसा", "पैसे"},
                                                        {"¥", true, "येन", "येन", "सेन", "सेन"},
                                                        {"₦", true, "नाइरा", "नाइरा", "कोबो", "कोबो"},
                                                        {"₽", true, "रूबल", "रूबल", "कोपेक", "कोपेक"},
                                                        {"₨", true, "रुपया", "रुपये", "पैसा", "पैसे"}}) {
    l.currencies.push_back(currency);
  }
  for (const auto& [code, major, minor] : std::vector<std::array<const char*, 3>>{{"GBP", "पाउंड", "पेंस"},
                                                                                  {"JPY", "येन", "सेन"},
                                                                                  {"TRY", "लीरा", "कुरुश"},
                                                                                  {"KRW", "वॉन", "जिओन"},
                                                                                  {"BDT", "टका", "पैसे"},
                                                                                  {"NGN", "नाइरा", "कोबो"},
                                                                                  {"RUB", "रूबल", "कोपेक"}}) {
    l.currencies.push_back({code, true, major, major, minor, minor});
    l.currencies.push_back({code, false, major, major, minor, minor});
  }
  l.units = units(l.currencies);
  l.symbols = {{"@", "एट"},  {".", "डॉट"},  {"-", "डैश"},  {"_", "अंडरस्कोर"},
               {"/", "स्लैश"}, {":", "कोलन"}, {"+", "प्लस"}, {"ext", "एक्सटेंशन"}};
  l.at = "एट";
  // The danda closes a sentence like a full stop: glued to the word before it.
  l.post = {{" & ", " और "}, {" ।", "।"}, {" ॥", "॥"}};
  l.marks = {"।", "॥", "“", "”", "‘", "’"};
  l.extras = extras;
  return l;
}

}  // namespace

const Language& hindi() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
