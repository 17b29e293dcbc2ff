// English: numbers in thousands, ordinals by their last word, US dates and 12-hour times.
#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

// The index is the number itself, and the first ten entries also serve as the language's digit
// names.
const std::vector<std::string> kOnes{"zero",    "one",     "two",       "three",    "four",
                                     "five",    "six",     "seven",     "eight",    "nine",
                                     "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries are only placeholders, since belowHundred() takes numbers under 20 from
// kOnes.
const std::vector<std::string> kTens{"",      "",      "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};
// Indexed by a group's scale; the units group has scale 0 and no scale word.
const std::vector<std::string> kScales{"", "thousand", "million", "billion", "trillion"};

// Takes 0 to 99 and writes no hyphen: 42 gives "forty two", and 40 gives "forty" because a zero
// unit is left out.
std::string belowHundred(int n) {
  if (n < 20) return kOnes[n];
  return kTens[n / 10] + (n % 10 ? " " + kOnes[n % 10] : "");
}

// Takes 0 to 999. Zero gives an empty string, so the word "zero" has to come from elsewhere, as it
// does in kCardinal. No "and" is said: 305 gives "three hundred five".
std::string belowThousand(int n) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words = hundreds ? kOnes[hundreds] + " hundred" : "";
  if (rest) words += (hundreds ? " " : "") + belowHundred(rest);
  return words;
}

// The ordinal of a reading: only its last word changes.
std::string ordinalOf(const std::string& words) {
  // Without a space the whole reading is the last word. "twenty one" splits into "twenty " and
  // "one" and becomes "twenty first". The reading must not be empty, since the last letter is
  // looked at below.
  const auto cut = words.rfind(' ');
  const std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
  static const Pairs irregular{{"one", "first"},     {"two", "second"},   {"three", "third"},
                               {"five", "fifth"},    {"eight", "eighth"}, {"nine", "ninth"},
                               {"twelve", "twelfth"}};
  for (const auto& [cardinal, ordinal] : irregular) {
    if (last == cardinal) return head + ordinal;
  }
  // The tens change their ending: "twenty" gives "twentieth". Regular words only add "th", as in
  // "one hundredth".
  if (last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

// A group brings its own space in front unless it leads, so the groups can be joined directly:
// 2345 is "two thousand" followed by " three hundred forty five".
std::string group(const GroupPlace& place) {
  return (place.leading() ? "" : " ") + belowThousand(place.value) +
         (place.scale ? " " + kScales[place.scale] : "");
}

const NumberSystem kCardinal{{3, 3, 3, 3}, group, "zero"};
// The same groups as kCardinal, but the last one goes through ordinalOf(), so 1021 ends in "twenty
// first" while its thousands stay cardinal.
const NumberSystem kOrdinal{
    {3, 3, 3, 3},
    [](const GroupPlace& place) { return place.last() ? ordinalOf(group(place)) : group(place); },
    "zeroth"};

// The order of the tests matters: 2000 to 2009 must be caught first, or 2000 would become "twenty
// hundred". After that, 1900 is "nineteen hundred", 1905 "nineteen oh five" and 2010 "twenty ten".
// The year must stay below 10000, because belowHundred() gets its first digits.
std::string year(int y) {
  if (y >= 2000 && y < 2010) return spell(kCardinal, static_cast<unsigned long long>(y));
  if (y % 100 == 0) return belowHundred(y / 100) + " hundred";
  if (y % 100 < 10) return belowHundred(y / 100) + " oh " + kOnes[y % 100];
  return belowHundred(y / 100) + " " + belowHundred(y % 100);
}

// Needs the twelve spoken names in calendar order. Each month is matched capitalized and in its
// spoken lower case; names longer than four letters also get a three-letter form with and without
// a dot, so "Aug." works while "May", "June" and "July" have no short form.
Pairs writtenMonths(const std::vector<std::string>& spoken) {
  static const std::vector<std::string> names{"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
  Pairs pairs;
  for (std::size_t m = 0; m < names.size(); ++m) {
    pairs.emplace_back(names[m], spoken[m]);
    pairs.emplace_back(spoken[m], spoken[m]);
    if (names[m].size() > 4) {
      pairs.emplace_back(names[m].substr(0, 3), spoken[m]);
      pairs.emplace_back(names[m].substr(0, 3) + ".", spoken[m]);
    }
  }
  return pairs;
}

// What the shared classes read otherwise: telephone numbers in groups with a comma between
// them, a local number ("555-0123") among them, never a range; sides joined by "x" before a
// measure, rates and mixed numbers with their units; one digit after a colon as a ratio, since
// minutes have two.
std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  const auto group = [&](int size) { return digitNames(language.digits, " ", size, size); };
  const Fst gap = insert(", ");
  const Fst hyphen = concat({drop("-"), gap});
  // Round numbers on both sides ("500-1000") are a range, not a local number.
  const Fst notRound = anyByteOf("123456789");
  // The first composed pattern wants a nonzero third digit, the second a zero there and a nonzero
  // last digit. "555-0123" fits the first and "500-1234" the second, while "500-1000" fits neither
  // and stays free to be a range.
  const Fst threeFour =
      compose(unionOf({concat({repeat(digit(), 2, 2), notRound, accept("-"), repeat(digit(), 4, 4)}),
                       concat({repeat(digit(), 2, 2), accept("0-"), repeat(digit(), 3, 3), notRound})}),
              concat({group(3), hyphen, group(4)}));
  // Four digits before the hyphen count as a local number only when they start with zero, as in
  // "0123-4567"; "1990-1995" is left to other readings.
  const Fst local =
      unionOf({threeFour,
               concat({compose(concat({accept("0"), repeat(digit(), 3, 3)}), group(4)), hyphen, group(4)})});
  const Fst full = concat({group(3), hyphen, group(3), hyphen, group(4)});
  const Fst area =
      concat({drop("("), group(3), drop(")"), optional(drop(" ")), gap, group(3), hyphen, group(4)});
  // At least two groups are needed. The separators are dropped and replaced by the comma that
  // makes the pause.
  const Fst groups =
      concat({digitNames(language.digits, " ", 1, 4),
              plus(concat({unionOf({drop(" "), drop("-")}), gap, digitNames(language.digits, " ", 2, 4)}))});
  // The comma belongs to the country code, so "+44 20 79" gives the code "four four," and the
  // number "two zero, seven nine".
  const Fst international =
      concat({field("country_code", concat({drop("+"), digitNames(language.digits, " ", 1, 3), insert(",")})),
              unionOf({drop(" "), drop("-")}), field("number_part", groups)});
  const Fst telephone = tokenOf(
      block("telephone", unionOf({international, field("number_part", unionOf({local, full, area}))})));
  const Fst number = tokenOf(cardinalBlock(readings));
  const Fst by = concat({optional(drop(" ")), nameToken(cross("x", "by")), optional(drop(" "))});
  // The right side of a ratio is exactly one digit, so "3:1" can be a ratio while "3:10" is left
  // to the clock times.
  const Fst oneDigit = tokenOf(block("cardinal", field("integer", digit())));
  // Both lists share the same symbols: the singular follows "per", as in "per minute", and the
  // plural follows a mixed number.
  Pairs plural, singular;
  for (const auto& unit : language.units) {
    plural.emplace_back(unit.symbol, unit.plural);
    singular.emplace_back(unit.symbol, unit.singular);
  }
  const Fst measure = tokenOf(measureClass(readings).classify);
  // "5 cc/min": a rate over any unit of the table.
  const Fst per = nameToken(concat({cross("/", "per "), stringMap(singular)}));
  // "2 3/4 lbs": the unit after a mixed number is still read.
  const Fst unitAfter = optional(concat({optional(drop(" ")), nameToken(stringMap(plural))}));
  // A lower weight is preferred, so telephone numbers come before the other extras. In "2 x 3 x 4
  // cm" the loop takes the middle number, and only the last side goes through the measure class,
  // which brings the unit.
  return {
      {telephone, 0.75f},
      {concat({number, star(concat({by, number})), by, measure}), 0.8f},
      {concat({measure, per}), 0.8f},
      {concat({number, nameToken(cross(" ", "and")), tokenOf(fractionClass(readings).classify), unitAfter}),
       0.9f},
      {concat({number, nameToken(cross(":", "to")), oneDigit}), 0.9f},
  };
}

Language build() {
  Language l;
  l.code = "en";
  l.cardinal = kCardinal;
  l.minus = "minus";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  l.point = "point";
  l.digits.assign(kOnes.begin(), kOnes.begin() + 10);
  // All four suffixes point to the same ordinal system, so the suffix only marks the number as an
  // ordinal and does not change its words. The pointer stays valid because kOrdinal lives as long
  // as the program.
  for (const char* suffix : {"st", "nd", "rd", "th"}) l.ordinals.push_back({"", suffix, &kOrdinal});

  // Halves and quarters have words of their own; other denominators are ordinals with an "s" in
  // the plural, so 3 gives "third" or "thirds".
  l.denominator = [](int d, bool plural) {
    if (d == 2) return std::string(plural ? "halves" : "half");
    if (d == 4) return std::string(plural ? "quarters" : "quarter");
    return spell(kOrdinal, static_cast<unsigned long long>(d)) + (plural ? "s" : "");
  };
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  l.months = {"january", "february", "march",     "april",   "may",      "june",
              "july",    "august",   "september", "october", "november", "december"};
  l.writtenMonths = writtenMonths(l.months);
  using P = DatePart;
  // The separator tells numeric dates apart: with slashes the month comes first, so "3/5/2024" is
  // March 5, and with hyphens the year does.
  l.dateLayouts = {{{P::monthNumber, P::day, P::year}, {"/", "/"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::monthName, P::day, P::year}, {" ", ", "}, ""},
                   {{P::monthName, P::day}, {" "}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""}};
  l.day = [](int d) { return spell(kOrdinal, static_cast<unsigned long long>(d)); };
  l.year = year;
  l.dateOrder = {{"month", "", ""}, {"day", "", "", true}, {"year", "", "", true}};

  l.hour = [](int h) { return spell(kCardinal, static_cast<unsigned long long>(h)); };
  // A single-digit minute gets "oh", so 5 is "oh five" and 30 is plain "thirty".
  l.minute = [](int m) { return m < 10 ? "oh " + kOnes[m] : belowHundred(m); };
  l.fullHour = "o'clock";
  l.timeSuffixes = {{"am", "a m"}, {"pm", "p m"},   {"AM", "a m"},
                    {"PM", "p m"}, {"a.m.", "a m"}, {"p.m.", "p m"}};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}, {"suffix", "", "", true}};

  // The flag says that the sign stands before the amount. The words after it are the singular and
  // plural of the main unit, then of its hundredth.
  l.currencies = {{"$", true, "dollar", "dollars", "cent", "cents"},
                  {"€", true, "euro", "euros", "cent", "cents"},
                  {"£", true, "pound", "pounds", "penny", "pence"},
                  {"¥", true, "yen", "yen", "sen", "sen"}};
  l.units = {{"kg", "kilogram", "kilograms"},
             {"g", "gram", "grams"},
             {"km", "kilometer", "kilometers"},
             {"m", "meter", "meters"},
             {"cm", "centimeter", "centimeters"},
             {"mm", "millimeter", "millimeters"},
             {"l", "liter", "liters"},
             {"ml", "milliliter", "milliliters"},
             {"%", "percent", "percent"},
             {"mph", "mile per hour", "miles per hour"},
             {"km/h", "kilometer per hour", "kilometers per hour"},
             {"°C", "degree celsius", "degrees celsius"},
             {"°F", "degree fahrenheit", "degrees fahrenheit"},
             {"lb", "pound", "pounds"},
             {"lbs", "pound", "pounds"},
             {"oz", "ounce", "ounces"},
             {"ft", "foot", "feet"},
             {"yd", "yard", "yards"},
             {"mi", "mile", "miles"},
             {"mg", "milligram", "milligrams"},
             {"cc", "c c", "c c"},
             {"gal", "gallon", "gallons"},
             {"min", "minute", "minutes"},
             {"hr", "hour", "hours"},
             {"sec", "second", "seconds"}};
  // The web and e-mail reading takes the names of its marks from here. Adding a mark such as "?"
  // or "=" also lets it appear in paths, through pathMarks().
  l.symbols = {{"@", "at"},    {".", "dot"},   {"-", "dash"}, {"_", "underscore"},
               {"/", "slash"}, {":", "colon"}, {"+", "plus"}, {"ext", "extension"}};
  l.at = "at";
  l.post = {{" & ", " and "}};
  l.extras = extras;
  return l;
}

}  // namespace

const Language& english() {
  // Built on the first call and then shared, so references to it stay valid. The first call must
  // come after this file's constants are initialized, since build() copies from them.
  static const Language language = build();
  return language;
}

}  // namespace grammars
