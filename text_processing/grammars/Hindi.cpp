// Hindi: the hundred words to ninety-nine are each their own word; above a thousand the
// number runs in groups of two (हज़ार, लाख, करोड़, अरब, खरब). Devanagari digits read like ASCII ones.
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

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
const std::vector<std::string> kScales{"", "हज़ार", "लाख", "करोड़", "अरब", "खरब"};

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

std::string ordinalOf(const GroupPlace& place, bool feminine) {
  if (place.top == 0 && place.value <= 6 && place.value != 5) {
    static const std::vector<std::string> masculine{"", "पहला", "दूसरा", "तीसरा", "चौथा", "", "छठा"};
    static const std::vector<std::string> female{"", "पहली", "दूसरी", "तीसरी", "चौथी", "", "छठी"};
    return (feminine ? female : masculine)[place.value];
  }
  return group(place) + (place.last() ? (feminine ? "वीं" : "वां") : "");
}

const NumberSystem kCardinal{{3, 2, 2, 2, 2, 2}, group, "शून्य"};
const NumberSystem kOrdinal{{3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, false); }, ""};
const NumberSystem kOrdinalFeminine{
    {3, 2, 2, 2, 2, 2}, [](const GroupPlace& p) { return ordinalOf(p, true); }, ""};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

const std::vector<std::string> kRomanWords{"CD",  "DC",  "CC", "CM",  "MD",  "DM",  "MC",
                                           "CV",  "CI",  "DI", "LI",  "MI",  "MIX", "MIL",
                                           "DIV", "CIV", "XL", "XXL", "XXX", "MM",  "MMM"};

const Pairs kAbbreviations{{"डॉ.", "डॉक्टर"},  {"प्रो.", "प्रोफ़ेसर"}, {"नं.", "नंबर"}, {"ई.पू.", "ईसा पूर्व"},
                           {"ई.", "ईसवी"},    {"सं.", "संख्या"},     {"पृ.", "पृष्ठ"}, {"कं.", "कंपनी"},
                           {"लि.", "लिमिटेड"}, {"Dr.", "डॉक्टर"},   {"No.", "नंबर"}};

// Telephone numbers, read digit by digit: ten-digit mobiles from 6 to 9 ("98765 43210"), with
// or without +91, trunk codes with a leading zero ("011-23456789") and toll-free numbers.
std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  // The language's own digits are read as the ASCII ones.
  Pairs digits = language.nativeDigits;
  for (char c = '0'; c <= '9'; ++c) digits.emplace_back(std::string(1, c), std::string(1, c));
  const Fst anyDigit = stringMap(digits);
  const auto spoken = [&](const Fst& written) {
    return compose(written, digitNames(language.digits, " ", 1, 16));
  };
  const auto run = [&](int n) { return repeat(anyDigit, n, n); };
  const Fst gap = concat({unionOf({drop(" "), drop("-")}), insert(" ")});
  const Fst lead = compose(anyByteOf("6789"), anyDigit);
  const Fst mobile =
      spoken(concat({lead, unionOf({run(9), concat({run(4), unionOf({drop(" "), drop("-")}), run(5)})})}));
  const Fst country = concat({drop("+91"), optional(unionOf({drop(" "), drop("-")})), insert("प्लस नौ एक ")});
  const Fst trunk = concat({spoken(concat({accept("0"), repeat(anyDigit, 2, 4)})), gap,
                            spoken(unionOf({repeat(anyDigit, 6, 8), concat({run(4), drop(" "), run(4)})}))});
  const Fst tollFree = concat({spoken(accept("1800")), gap, spoken(run(3)), gap, spoken(run(4))});
  return {
      {nameToken(concat({optional(country), mobile})), 0.75f},
      {nameToken(trunk), 0.8f},
      {nameToken(tollFree), 0.75f},
      {rangeTokens(readings, {"-", "–", "—"}, "से"), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(kAbbreviations), 0.9f},
  };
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
  for (const char* suffix : {"ला", "रा", "था", "ठा", "वां", "वाँ", "वें"})
    l.ordinals.push_back({"", suffix, &kOrdinal, 12});
  for (const char* suffix : {"ली", "री", "थी", "ठी", "वीं"})
    l.ordinals.push_back({"", suffix, &kOrdinalFeminine, 12});

  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "बटा ", ""}};

  l.months = {"जनवरी", "फ़रवरी", "मार्च",  "अप्रैल",  "मई",   "जून",
              "जुलाई",  "अगस्त",  "सितंबर", "अक्टूबर", "नवंबर", "दिसंबर"};
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthNumber, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName}, {" "}, ""}};
  l.day = cardinal;
  // 1947 is read "उन्नीस सौ सैंतालीस", in hundreds.
  l.year = [](int y) {
    if (y < 1100 || y >= 2000) return cardinal(y);
    return kBelowHundred[static_cast<std::size_t>(y / 100)] + " सौ" +
           (y % 100 ? " " + kBelowHundred[static_cast<std::size_t>(y % 100)] : "");
  };
  l.dateOrder = {{"day", "", ""}, {"month", "", ""}, {"year", "", "", true}};

  l.hour = cardinal;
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
  l.units = {{"kg", "किलोग्राम", "किलोग्राम"},
             {"g", "ग्राम", "ग्राम"},
             {"km", "किलोमीटर", "किलोमीटर"},
             {"m", "मीटर", "मीटर"},
             {"cm", "सेंटीमीटर", "सेंटीमीटर"},
             {"l", "लीटर", "लीटर"},
             {"%", "प्रतिशत", "प्रतिशत"},
             {"°C", "डिग्री सेल्सियस", "डिग्री सेल्सियस"},
             {"mm", "मिलीमीटर", "मिलीमीटर"},
             {"ml", "मिलीलीटर", "मिलीलीटर"},
             {"h", "घंटा", "घंटे"},
             {"min", "मिनट", "मिनट"},
             {"s", "सेकंड", "सेकंड"},
             {"t", "टन", "टन"},
             {"km/h", "किलोमीटर प्रति घंटा", "किलोमीटर प्रति घंटा"},
             {"m²", "वर्ग मीटर", "वर्ग मीटर"},
             {"km²", "वर्ग किलोमीटर", "वर्ग किलोमीटर"},
             {"किमी", "किलोमीटर", "किलोमीटर"},
             {"कि.मी.", "किलोमीटर", "किलोमीटर"},
             {"किग्रा", "किलोग्राम", "किलोग्राम"},
             {"कि.ग्रा.", "किलोग्राम", "किलोग्राम"},
             {"मी.", "मीटर", "मीटर"},
             {"से.मी.", "सेंटीमीटर", "सेंटीमीटर"}};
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
