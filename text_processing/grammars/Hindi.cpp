// Hindi: the language's tables and its extra tokens, whose builders are in the Hindi files by
// category (HindiTokens.hpp). Devanagari digits read like ASCII ones in every class.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/HindiTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

using namespace hi;

// Strings handed to romanDigits in extras() along with its range of 2 to 3999, to be kept as words
// although their letters are numeral letters: as numerals CD would be 400, XL 40, DIV 504 and MIX
// 1009. V and X are not listed, and I, being 1, falls below the range. A new abbreviation made
// only of the letters IVXLCDM belongs here if it must not turn into a number.
const std::vector<std::string> kRomanWords{"CD", "DC", "CC", "CM", "MD", "DM", "MC", "CV", "CI", "DI", "LI",
                                           "MI", "MIX", "MIL", "DIV", "CIV", "XL", "XXL", "XXX", "MM", "MMM",
                                           // One letter of these is a letter: "विटामिन C", "साइज़ M".
                                           "C", "D", "L", "M"};

// Pairs of written and spoken form, turned into tokens by wordTokens in extras(). The dot is part
// of the key, and each variant in spacing or in the kind of dot has its own entry: "ई.पू.", "ई.
// पू." and "ई॰पू॰" are three keys with one reading. Longer forms stand beside their own
// beginnings, "ले. जन." beside "ले.", so that the full rank has a reading as a whole.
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

// Declared ahead because extras() calls it, while its body needs kUnitWords, which is defined
// further down.
ExtraTokens dottedUnits();

// Collects the tokens in two steps: first the groups whose builders return whole lists with costs
// already set, then the single tokens given a cost here. It needs the Readings argument, because
// ranges, serials, dimensions, fractions and scaled money are built from the language's own
// readings; this is why build() stores the function and does not call it.
std::vector<ExtraTokens> extras(Readings& readings) {
  // The telephone list doubles as the accumulator that the other groups are appended to.
  std::vector<ExtraTokens> tokens = telephones();
  // The list returned by the call lives until its loop ends and is used nowhere else, so its
  // entries can be moved out. The same holds for the three loops after it.
  for (auto& more : labelledCodes()) tokens.push_back(std::move(more));
  for (auto& more : yearsInContext()) tokens.push_back(std::move(more));
  // Fractions are worded from the language's own settings, so the Language must be filled in
  // before this runs.
  for (auto& more : fractions(readings.language())) tokens.push_back(std::move(more));
  for (auto& more : addresses()) tokens.push_back(std::move(more));
  // The number beside a token is its cost, and the cheaper reading is preferred where several fit.
  // Dates at 0.7 therefore beat ranges at 0.9: "15-08" fits both and is a date. "10-12" stays a
  // range because dayMonthDates leaves it out: month 12 has no leading zero and day 10 is not past
  // it. Broad patterns such as lettered (1.2) and serialTokens (1.5) cost more, giving way to
  // specific ones. decades() and dottedUnits() bring their costs with them.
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
  // Copied, not moved: the list is const, and an initializer list gives only const access to its
  // elements anyway.
  tokens.insert(tokens.end(), rest.begin(), rest.end());
  return tokens;
}

// One row of the unit table. The default for the last field lets a row be written with two
// strings; both readers of the table, dottedUnits() and units(), replace an empty plural with the
// singular.
struct UnitWords {
  std::string symbol;
  std::string singular;
  std::string plural = {};  // the same as the singular when empty
};

// Single source for plain and dotted units. Case matters: "MW" is mega and "mW" would be another
// unit, so symbols are listed exactly as written. A row of Latin letters alone also gains a dotted
// form in dottedUnits(), and one of two or more small letters a capitalised form in units(), so
// neither needs a row of its own. A third string is given only where Hindi changes the word: "1 h"
// is घंटा, "2 h" घंटे.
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
  // Stone is seeded by hand because kUnitWords has no "st"; extras() adds the undotted form by
  // hand as well. The two lists share their keys and differ only in the spoken form.
  Pairs singular{{"st.", "स्टोन"}}, plural{{"st.", "स्टोन"}};
  for (const auto& unit : kUnitWords) {
    // Tests bytes, so besides "km/h", "sq ft" and "%" it turns down "µm" and "m²", whose special
    // signs are UTF-8 sequences outside the ASCII letters. Rows with dots of their own, such as
    // "sq. ft.", are passed over too and do not get a second dot.
    const bool letters = std::all_of(unit.symbol.begin(), unit.symbol.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (!letters) continue;
    singular.emplace_back(unit.symbol + ".", unit.singular);
    // Same fallback as in units(): "hr" gives "hr." as घंटे here and घंटा in the other list, while
    // "km" gives किलोमीटर in both.
    plural.emplace_back(unit.symbol + ".", unit.plural.empty() ? unit.singular : unit.plural);
  }
  // A space before the unit: "1st." is the English ordinal.
  const Fst notOne = unionOf({accept("0"), anyByteOf("23456789"), wholeDigits(2, 19)});
  // Number and unit agree by splitting the input: "1" alone goes with the singular list, while
  // "0", "2" to "9" and numbers of 2 to 19 digits go with the plural one. So "1 hr." takes घंटा,
  // and "5 hr." and "11 hr." take घंटे. The two branches must not overlap, or a number would have
  // two readings at the same cost.
  ExtraTokens tokens{unionOf({concat({cardinalToken(accept("1")), space(), nameToken(stringMap(singular))}),
                              concat({cardinalToken(notOne), space(), nameToken(stringMap(plural))})}),
                     0.85f};
  // Set on this entry alone, so the undotted symbols that units() supplies are not bound by it.
  tokens.notFinal = true;
  return tokens;
}

// The table, and its symbols in other cases where no currency code is written so.
std::vector<Unit> units(const std::vector<Currency>& currencies) {
  // The result grows in three steps: the rows as written, then capitalised variants of the
  // small-letter symbols, then whatever withOtherCases adds. The currency symbols are needed by
  // the last two.
  std::vector<Unit> table;
  for (const auto& unit : kUnitWords) {
    // Both forms are filled in here, so the variants copied from these rows below never carry an
    // empty plural.
    table.push_back({unit.symbol, unit.singular, unit.plural.empty() ? unit.singular : unit.plural});
  }
  // Kept as a list apart from the set below, because withOtherCases must be told the currency
  // symbols only, not the unit symbols as well.
  std::vector<std::string> codes;
  for (const auto& currency : currencies) codes.push_back(currency.symbol);
  // "5 Hr", "2 Kg": a symbol of small letters is written capitalised too; so is the quintal's
  // "Q", as no count of things in Hindi takes a Latin capital apart from its number.
  std::set<std::string> taken(codes.begin(), codes.end());
  // The table's own symbols count as taken too: "ltr" would give "Ltr", which already has a row,
  // and a second one would duplicate it.
  for (const auto& unit : table) taken.insert(unit.symbol);
  // Gathered separately because the loop below walks the table by reference; appending to the
  // table inside it could reallocate the storage and leave those references dangling.
  std::vector<Unit> capitalised;
  for (const auto& unit : table) {
    const std::string& s = unit.symbol;
    // Mixed symbols such as "kWh" and those with a space, slash or non-ASCII sign fail this test
    // and get no capitalised variant here.
    const bool small = std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // One-letter symbols are skipped since their capital often means something else: "m" would
    // otherwise make "M" a metre. "q" is the one exception.
    if (!small || (s.size() < 2 && s != "q")) continue;
    // A copy, so the spoken forms carry over and only the symbol changes.
    Unit variant = unit;
    // Only the first letter is raised: "kg" becomes "Kg", not "KG". The arithmetic relies on an
    // ASCII small letter, which the test above ensures.
    variant.symbol[0] = static_cast<char>(s[0] - 'a' + 'A');
    // insert reports true only for a symbol not seen before, so this one call both checks for a
    // clash with a currency or unit and reserves the new symbol.
    if (taken.insert(variant.symbol).second) capitalised.push_back(variant);
  }
  table.insert(table.end(), capitalised.begin(), capitalised.end());
  return withOtherCases(table, codes);
}

// Fills the language in one pass. Most settings are independent, but the month table is copied
// before writtenMonths is drawn from it, and the currency list must be complete before units()
// reads it.
Language build() {
  Language l;
  l.code = "hi";
  l.cardinal = kCardinal;
  l.minus = "ऋण";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  // Commas follow the Indian pattern, three digits at the end and then pairs: "12,34,567" is
  // twelve lakh thirty-four thousand five hundred and sixty-seven.
  l.indianGrouping = true;
  l.nativeDigits = {{"०", "0"}, {"१", "1"}, {"२", "2"}, {"३", "3"}, {"४", "4"},
                    {"५", "5"}, {"६", "6"}, {"७", "7"}, {"८", "8"}, {"९", "9"}};
  l.point = "दशमलव";
  // The first ten entries of the table are the words for 0 to 9. spelled() in the addresses picks
  // digits by the same indexes, so the table must start at zero and stay in order.
  l.digits.assign(kBelowHundred.begin(), kBelowHundred.begin() + 10);
  // The writer's suffix keeps its agreement: "45वें" is पैंतालीसवें, "३री" तीसरी.
  for (const char* suffix : {"ला", "रा", "था", "ठा", "वां", "वाँ"})
    l.ordinals.push_back({"", suffix, &kOrdinal, 12});
  // These endings point to the feminine table, and the next group to the oblique one. The table's
  // address is passed, so the tables must outlive the language, which lasts until the program
  // ends.
  for (const char* suffix : {"ली", "री", "थी", "ठी", "वीं"})
    l.ordinals.push_back({"", suffix, &kOrdinalFeminine, 12});
  for (const char* suffix : {"ले", "रे", "थे", "ठे", "वें"})
    l.ordinals.push_back({"", suffix, &kOrdinalOblique, 12});

  // The denominator is a plain cardinal whatever the flag says. With the order set below, "3/4"
  // comes out as तीन बटा चार: numerator, बटा, denominator.
  l.denominator = [](int d, bool) { return cardinal(d); };
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "बटा ", ""}};

  l.months = kMonths;
  // Hindi names map to themselves, so they are recognised in the same list as the English
  // spellings added next.
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  // English month names and their abbreviations, as dates in Hindi text are often written.
  for (const auto& [english, m] : std::vector<std::pair<const char*, int>>{
           {"January", 1},   {"February", 2},  {"March", 3},  {"April", 4},     {"May", 5},
           {"June", 6},      {"July", 7},      {"August", 8}, {"September", 9}, {"October", 10},
           {"November", 11}, {"December", 12}, {"Jan", 1},    {"Feb", 2},       {"Mar", 3},
           {"Apr", 4},       {"Jun", 6},       {"Jul", 7},    {"Aug", 8},       {"Sep", 9},
           {"Sept", 9},      {"Oct", 10},      {"Nov", 11},   {"Dec", 12}}) {
    // A std::string is needed for the length test and for adding the dot, neither of which works
    // on the bare character pointer.
    const std::string written = english;
    // Months count from 1 and the table from 0: "Sept" is 9 and takes entry 8. Both "Sep" and
    // "Sept" therefore reach the same Hindi name.
    const std::string& month = kMonths[static_cast<std::size_t>(m - 1)];
    l.writtenMonths.emplace_back(written, month);
    // The length stands in for "abbreviation": "Jan." and "Sept." are accepted, and so are "May.",
    // "June." and "July.", while "March" and "April" with five letters get no dotted form.
    if (written.size() <= 4) l.writtenMonths.emplace_back(written + ".", month);
  }
  using P = DatePart;
  // Each layout lists its parts and the marks between them, one mark fewer than parts. All-number
  // layouts with a year put the day first or the year first, so "05-06-2023" is the fifth of June;
  // month-first numbers such as "12-25-2023" come from monthDayDates() in the extra tokens, as do
  // day and month without a year ("15-08").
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
  // The same function that yearWords() uses for the extra tokens, so a year inside a full date and
  // one beside a context word are worded alike.
  l.year = year;
  // The spoken order is fixed whatever layout matched, so a month-first date still starts with its
  // day. The month occurs in every layout above; the day and the year, each missing from some, are
  // the two marked true.
  l.dateOrder = {{"day", "", "", true}, {"month", "", ""}, {"year", "", "", true}};

  l.hour = [](int h) { return cardinal(h); };
  // बजकर belongs to the minutes, not to the hour, because a full hour takes बजे instead: "10:30"
  // is दस बजकर तीस मिनट, "10:00" is दस बजे. timesWithSeconds() builds its own बजकर, so a change of
  // wording here must be made there too.
  l.minute = [](int m) { return "बजकर " + cardinal(m) + " मिनट"; };
  l.fullHour = "बजे";
  l.timeEnds = {"बजे"};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}};

  // After the symbol and its flag come the main unit's singular and plural, then the subunit's.
  // This assignment replaces the whole list, so it has to stand before all the push_back calls
  // that follow.
  l.currencies = {{"₹", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"Rs.", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"रु", true, "रुपया", "रुपये", "पैसा", "पैसे"},
                  {"$", true, "डॉलर", "डॉलर", "सेंट", "सेंट"}};
  // These spellings are entered twice, with the flag set both ways, whereas the signs in the list
  // above are entered with true only.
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
  // Full entries, for currencies where one and many may differ: the subunit of "£" is पेनी for one
  // and पेंस for more.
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
  // Short rows for codes with a single word for each unit: the loop passes that word as both
  // singular and plural. A code whose forms must differ needs a full entry, as INR has with रुपया
  // and रुपये.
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
  // Must follow the last currency: units() takes the symbols as they stand at this moment, and one
  // added later would not be kept clear of the generated unit variants.
  l.units = units(l.currencies);
  // The names of the dot, hyphen and underscore match those in addresses(), so e-mail addresses
  // and bare domains name their marks alike; a change here belongs there as well.
  l.symbols = {{"@", "एट"},  {".", "डॉट"},  {"-", "डैश"},  {"_", "अंडरस्कोर"},
               {"/", "स्लैश"}, {":", "कोलन"}, {"+", "प्लस"}, {"ext", "एक्सटेंशन"}};
  l.at = "एट";
  // The danda closes a sentence like a full stop: glued to the word before it.
  l.post = {{" & ", " और "}, {" ।", "।"}, {" ॥", "॥"}};
  // Strings, not characters, as each of these marks takes three bytes in UTF-8.
  l.marks = {"।", "॥", "“", "”", "‘", "’"};
  // Stores the function itself; it runs later, when there is a Readings object to pass to it.
  l.extras = extras;
  return l;
}

}  // namespace

// The language is built on the first call and shared by all later ones, so the reference stays
// valid and its contents are const. It must not be called while another file's globals are being
// initialised: kUnitWords and the other tables at namespace scope might not be constructed yet.
const Language& hindi() {
  // Initialisation of a local static is thread-safe, so concurrent first calls still run build()
  // only once.
  static const Language language = build();
  return language;
}

}  // namespace grammars
