// French, in the reformed spelling that joins every numeral below a million with hyphens
// ("deux-cent-vingt-et-un", "soixante-et-onze"); "quatre-vingts" and "deux-cents" keep their
// s only at the end of a number or before "millions".
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

const std::vector<std::string> kUnits{"zéro",  "un",     "deux",     "trois",  "quatre", "cinq",
                                      "six",   "sept",   "huit",     "neuf",   "dix",    "onze",
                                      "douze", "treize", "quatorze", "quinze", "seize"};
const std::vector<std::string> kTens{"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

// `final`: nothing but a noun follows, so "quatre-vingts" and "deux-cents" take their s.
std::string belowHundred(int n, bool final) {
  if (n <= 16) return kUnits[n];
  if (n < 20) return "dix-" + kUnits[n - 10];
  if (n < 70) return kTens[n / 10] + (n % 10 == 1 ? "-et-un" : n % 10 ? "-" + kUnits[n % 10] : "");
  if (n < 80) return n == 71 ? "soixante-et-onze" : "soixante-" + belowHundred(n - 60, final);
  if (n == 80) return final ? "quatre-vingts" : "quatre-vingt";
  return "quatre-vingt-" + belowHundred(n - 80, final);
}

std::string belowThousand(int n, bool final) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words;
  if (hundreds == 1) words = "cent";
  if (hundreds > 1) words = kUnits[hundreds] + "-cent" + (rest == 0 && final ? "s" : "");
  if (rest) words += (hundreds ? "-" : "") + belowHundred(rest, final);
  return words;
}

std::string group(const GroupPlace& place) {
  const int v = place.value;
  const std::string gap = place.leading() ? "" : " ";
  switch (place.scale) {
    case 0:
      return (place.leading() ? "" : place.nonzeroAt(1) ? "-" : " ") + belowThousand(v, true);
    case 1:
      return gap + (v == 1 ? std::string("mille") : belowThousand(v, false) + "-mille");
    case 2:
      return gap + belowThousand(v, true) + (v == 1 ? " million" : " millions");
    default:
      return gap + belowThousand(v, true) + (v == 1 ? " milliard" : " milliards");
  }
}

std::string ordinalOf(std::string words) {
  if (words == "un") return "premier";
  const auto cut = words.find_last_of("- ");
  const std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
  if (last == "cinq") return head + "cinquième";
  if (last == "neuf") return head + "neuvième";
  if (last == "vingts" || last == "cents" || last == "millions" || last == "milliards") last.pop_back();
  if (last.back() == 'e') last.pop_back();
  return head + last + "ième";
}

const NumberSystem kCardinal{{3, 3, 3, 3}, group, "zéro"};
const NumberSystem kOrdinal{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return p.last() ? ordinalOf(group(p)) : group(p); }, ""};
const NumberSystem kOrdinalFeminine{{3, 3, 3, 3},
                                    [](const GroupPlace& p) {
                                      if (p.last() && p.leading() && p.value == 1)
                                        return std::string("première");
                                      return p.last() ? ordinalOf(group(p)) : group(p);
                                    },
                                    ""};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

Language build() {
  Language l;
  l.code = "fr";
  l.cardinal = kCardinal;
  l.minus = "moins";
  l.decimalSeparator = ",";
  l.groupSeparator = ".";
  l.point = "virgule";
  l.digits.assign(kUnits.begin(), kUnits.begin() + 10);
  l.ordinals = {{"", "er", &kOrdinal, 12},
                {"", "re", &kOrdinalFeminine, 12},
                {"", "ère", &kOrdinalFeminine, 12},
                {"", "e", &kOrdinal, 12},
                {"", "ème", &kOrdinal, 12}};

  l.denominator = [](int d, bool plural) {
    std::string word = d == 2   ? "demi"
                       : d == 3 ? "tiers"
                       : d == 4 ? "quart"
                                : spell(kOrdinal, static_cast<unsigned long long>(d));
    return word + (plural && word.back() != 's' ? "s" : "");
  };
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  l.months = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
              "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName}, {" "}, ""}};
  l.day = [](int d) { return d == 1 ? std::string("premier") : cardinal(d); };
  l.year = cardinal;
  l.dateOrder = {{"day", "", ""}, {"month", "", ""}, {"year", "", "", true}};

  l.time = l.money = l.measure = l.telephone = l.electronic = false;
  return l;
}

}  // namespace

const Language& french() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
