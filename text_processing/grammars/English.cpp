// English: numbers in thousands, ordinals by their last word, US dates and 12-hour times.
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kOnes{"zero",    "one",     "two",       "three",    "four",
                                     "five",    "six",     "seven",     "eight",    "nine",
                                     "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const std::vector<std::string> kTens{"",      "",      "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};
const std::vector<std::string> kScales{"", "thousand", "million", "billion", "trillion"};

std::string belowHundred(int n) {
  if (n < 20) return kOnes[n];
  return kTens[n / 10] + (n % 10 ? " " + kOnes[n % 10] : "");
}

std::string belowThousand(int n) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words = hundreds ? kOnes[hundreds] + " hundred" : "";
  if (rest) words += (hundreds ? " " : "") + belowHundred(rest);
  return words;
}

// The ordinal of a reading: only its last word changes.
std::string ordinalOf(const std::string& words) {
  const auto cut = words.rfind(' ');
  const std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
  static const Pairs irregular{{"one", "first"},     {"two", "second"},   {"three", "third"},
                               {"five", "fifth"},    {"eight", "eighth"}, {"nine", "ninth"},
                               {"twelve", "twelfth"}};
  for (const auto& [cardinal, ordinal] : irregular) {
    if (last == cardinal) return head + ordinal;
  }
  if (last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

std::string group(const GroupPlace& place) {
  return (place.leading() ? "" : " ") + belowThousand(place.value) +
         (place.scale ? " " + kScales[place.scale] : "");
}

const NumberSystem kCardinal{{3, 3, 3, 3}, group, "zero"};
const NumberSystem kOrdinal{
    {3, 3, 3, 3},
    [](const GroupPlace& place) { return place.last() ? ordinalOf(group(place)) : group(place); },
    "zeroth"};

std::string year(int y) {
  if (y >= 2000 && y < 2010) return spell(kCardinal, static_cast<unsigned long long>(y));
  if (y % 100 == 0) return belowHundred(y / 100) + " hundred";
  if (y % 100 < 10) return belowHundred(y / 100) + " oh " + kOnes[y % 100];
  return belowHundred(y / 100) + " " + belowHundred(y % 100);
}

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

Language build() {
  Language l;
  l.code = "en";
  l.cardinal = kCardinal;
  l.minus = "minus";
  l.decimalSeparator = ".";
  l.groupSeparator = ",";
  l.point = "point";
  l.digits.assign(kOnes.begin(), kOnes.begin() + 10);
  for (const char* suffix : {"st", "nd", "rd", "th"}) l.ordinals.push_back({"", suffix, &kOrdinal});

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
  l.dateLayouts = {{{P::monthNumber, P::day, P::year}, {"/", "/"}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::monthName, P::day, P::year}, {" ", ", "}, ""},
                   {{P::monthName, P::day}, {" "}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""}};
  l.day = [](int d) { return spell(kOrdinal, static_cast<unsigned long long>(d)); };
  l.year = year;
  l.dateOrder = {{"month", "", ""}, {"day", "", "", true}, {"year", "", "", true}};

  l.hour = [](int h) { return spell(kCardinal, static_cast<unsigned long long>(h)); };
  l.minute = [](int m) { return m < 10 ? "oh " + kOnes[m] : belowHundred(m); };
  l.fullHour = "o'clock";
  l.timeSuffixes = {{"am", "a m"}, {"pm", "p m"},   {"AM", "a m"},
                    {"PM", "p m"}, {"a.m.", "a m"}, {"p.m.", "p m"}};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}, {"suffix", "", "", true}};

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
             {"ft", "foot", "feet"}};
  l.symbols = {{"@", "at"},    {".", "dot"},   {"-", "dash"}, {"_", "underscore"},
               {"/", "slash"}, {":", "colon"}, {"+", "plus"}, {"ext", "extension"}};
  l.at = "at";
  l.post = {{" & ", " and "}};
  return l;
}

}  // namespace

const Language& english() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
