// German: numbers below a million written as one word, "eine Million", ordinals in -te and
// -ste, day-first dates.
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kUnits{"null",   "eins", "zwei", "drei", "vier", "fünf", "sechs",
                                      "sieben", "acht", "neun", "zehn", "elf",  "zwölf"};
const std::vector<std::string> kTeens{"dreizehn", "vierzehn", "fünfzehn", "sechzehn",
                                      "siebzehn", "achtzehn", "neunzehn"};
const std::vector<std::string> kTens{"",        "",        "zwanzig", "dreißig", "vierzig",
                                     "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

// A unit inside a compound: "ein" in "einundzwanzig", "einhundert".
std::string compoundUnit(int n) { return n == 1 ? "ein" : kUnits[n]; }

// `final`: the number ends here ("eins"); otherwise a noun or scale follows ("ein").
std::string belowHundred(int n, bool final) {
  if (n == 1) return final ? "eins" : "ein";
  if (n <= 12) return kUnits[n];
  if (n < 20) return kTeens[n - 13];
  return (n % 10 ? compoundUnit(n % 10) + "und" : "") + kTens[n / 10];
}

std::string belowThousand(int n, bool final) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  return (hundreds ? compoundUnit(hundreds) + "hundert" : "") + (rest ? belowHundred(rest, final) : "");
}

std::string group(const GroupPlace& place, bool final) {
  const int v = place.value;
  switch (place.scale) {
    case 0:
      return (place.leading() ? "" : place.nonzeroAt(1) ? "" : " ") + belowThousand(v, final);
    case 1:
      return (place.leading() ? "" : " ") + belowThousand(v, false) + "tausend";
    case 2:
      return (place.leading() ? "" : " ") +
             (v == 1 ? std::string("eine Million") : belowThousand(v, false) + " Millionen");
    default:
      return (place.leading() ? "" : " ") +
             (v == 1 ? std::string("eine Milliarde") : belowThousand(v, false) + " Milliarden");
  }
}

// "-te" after the numbers up to nineteen (with their irregular stems), "-ste" after the rest.
std::string ordinalOf(const std::string& words, int lastGroup, int scale) {
  const int rest = lastGroup % 100;
  if (scale == 0 && rest > 0 && rest < 20) {
    static const Pairs irregular{
        {"eins", "erste"}, {"drei", "dritte"}, {"sieben", "siebte"}, {"acht", "achte"}};
    for (const auto& [cardinal, ordinal] : irregular) {
      if (words.size() >= cardinal.size() &&
          words.compare(words.size() - cardinal.size(), cardinal.size(), cardinal) == 0) {
        return words.substr(0, words.size() - cardinal.size()) + ordinal;
      }
    }
    return words + "te";
  }
  std::string stem = words;
  if (stem.size() >= 2 && stem.compare(stem.size() - 2, 2, "en") == 0 && scale >= 2)
    stem.resize(stem.size() - 2);
  return stem + "ste";
}

const NumberSystem kCardinal{{3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, true); }, "null"};
// Before a noun: "ein Euro", "einundzwanzig Euro".
const NumberSystem kAttributive{{3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, false); }, "null"};
const NumberSystem kOrdinal{{3, 3, 3, 3},
                            [](const GroupPlace& p) {
                              const std::string words = group(p, true);
                              return p.last() ? ordinalOf(words, p.value, p.scale) : words;
                            },
                            "nullte"};

std::string ordinal(int n) { return spell(kOrdinal, static_cast<unsigned long long>(n)); }

std::string year(int y) {
  if (y >= 1100 && y < 2000)
    return belowHundred(y / 100, false) + "hundert" + (y % 100 ? belowHundred(y % 100, true) : "");
  return spell(kCardinal, static_cast<unsigned long long>(y));
}

Language build() {
  Language l;
  l.code = "de";
  l.cardinal = kCardinal;
  l.minus = "minus";
  l.decimalSeparator = ",";
  l.groupSeparator = ".";
  l.point = "Komma";
  l.digits.assign(kUnits.begin(), kUnits.begin() + 10);
  l.ordinals = {{"", ".", &kOrdinal, 12}};
  l.ordinalDotNotFinal = true;

  l.denominator = [](int d, bool plural) {
    if (d == 2) return std::string(plural ? "halbe" : "halb");
    std::string stem = ordinal(d);
    stem.pop_back();  // "dritte" -> "dritt"
    stem[0] = static_cast<char>(stem[0] - 'a' + 'A');
    return stem + "el";
  };
  l.fractionOne = "ein";
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  l.months = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
              "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  for (const auto& [written, spoken] : Pairs{{"Jan.", "Januar"},
                                             {"Feb.", "Februar"},
                                             {"Aug.", "August"},
                                             {"Sept.", "September"},
                                             {"Okt.", "Oktober"},
                                             {"Nov.", "November"},
                                             {"Dez.", "Dezember"}}) {
    l.writtenMonths.emplace_back(written, spoken);
  }
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {".", "."}, ""},
                   {{P::day, P::monthName, P::year}, {". ", " "}, ""},
                   {{P::day, P::monthName}, {". "}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""}};
  l.day = [](int d) { return ordinal(d) + "r"; };
  l.year = year;
  l.dateOrder = {{"day", "", ""}, {"month", "", ""}, {"year", "", "", true}};

  l.hour = [](int h) {
    return h == 1 ? std::string("ein") : spell(kCardinal, static_cast<unsigned long long>(h));
  };
  l.minute = [](int m) {
    return m == 0 ? std::string() : spell(kCardinal, static_cast<unsigned long long>(m));
  };
  l.timeEnds = {"Uhr"};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "Uhr ", ""}};

  l.currencies = {{"€", false, "Euro", "Euro", "Cent", "Cent", &kAttributive},
                  {"EUR", false, "Euro", "Euro", "Cent", "Cent", &kAttributive},
                  {"$", true, "Dollar", "Dollar", "Cent", "Cent", &kAttributive},
                  {"£", true, "Pfund", "Pfund", "Penny", "Pence", &kAttributive}};
  l.units = {{"kg", "Kilogramm", "Kilogramm", &kAttributive},
             {"g", "Gramm", "Gramm", &kAttributive},
             {"km", "Kilometer", "Kilometer", &kAttributive},
             {"m", "Meter", "Meter", &kAttributive},
             {"cm", "Zentimeter", "Zentimeter", &kAttributive},
             {"mm", "Millimeter", "Millimeter", &kAttributive},
             {"l", "Liter", "Liter", &kAttributive},
             {"ml", "Milliliter", "Milliliter", &kAttributive},
             {"%", "Prozent", "Prozent", &kAttributive},
             {"km/h", "Kilometer pro Stunde", "Kilometer pro Stunde", &kAttributive},
             {"°C", "Grad Celsius", "Grad Celsius", &kAttributive}};
  l.symbols = {{"@", "ät"},           {".", "Punkt"},       {"-", "Strich"}, {"_", "Unterstrich"},
               {"/", "Schrägstrich"}, {":", "Doppelpunkt"}, {"+", "plus"},   {"ext", "Durchwahl"}};
  l.at = "ät";
  return l;
}

}  // namespace

const Language& german() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
