// German: numbers below a million written as one word, "eine Million", ordinals in -te and
// -ste, day-first dates.
#include <array>
#include <functional>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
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
// Before a feminine noun: "eine Stunde", but "einundzwanzig Stunden".
const NumberSystem kFeminine{
    {3, 3, 3, 3},
    [](const GroupPlace& p) { return p.top == 0 && p.value == 1 ? std::string("eine") : group(p, false); },
    "null"};
const NumberSystem kOrdinal{{3, 3, 3, 3},
                            [](const GroupPlace& p) {
                              const std::string words = group(p, true);
                              return p.last() ? ordinalOf(words, p.value, p.scale) : words;
                            },
                            "nullte"};

std::string capitalized(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Capitals that look like Roman numerals but are read as words or letters.
const std::vector<std::string> kRomanWords{"CD", "DC",  "CC",  "CM", "MD",  "DM",  "MC",  "CV",
                                           "CI", "DI",  "LI",  "MI", "MIX", "MIL", "DIV", "CIV",
                                           "XL", "XXL", "XXX", "MM", "MMM", "VI"};

const Pairs kAbbreviations{{"z. B.", "zum Beispiel"},
                           {"z.B.", "zum Beispiel"},
                           {"d. h.", "das heißt"},
                           {"d.h.", "das heißt"},
                           {"u. a.", "unter anderem"},
                           {"u.a.", "unter anderem"},
                           {"usw.", "und so weiter"},
                           {"bzw.", "beziehungsweise"},
                           {"ca.", "circa"},
                           {"evtl.", "eventuell"},
                           {"ggf.", "gegebenenfalls"},
                           {"inkl.", "inklusive"},
                           {"vgl.", "vergleiche"},
                           {"Nr.", "Nummer"},
                           {"Str.", "Straße"},
                           {"Tel.", "Telefon"},
                           {"Dr.", "Doktor"},
                           {"Prof.", "Professor"},
                           {"Hr.", "Herr"},
                           {"Jh.", "Jahrhundert"},
                           {"v. Chr.", "vor Christus"},
                           {"n. Chr.", "nach Christus"}};

std::string ordinal(int n) { return spell(kOrdinal, static_cast<unsigned long long>(n)); }

std::string year(int y) {
  if (y >= 1100 && y < 2000)
    return belowHundred(y / 100, false) + "hundert" + (y % 100 ? belowHundred(y % 100, true) : "");
  return spell(kCardinal, static_cast<unsigned long long>(y));
}

// "1990er", "80er": decades read as "neunzehnhundertneunziger", "achtziger".
Pairs decades() {
  Pairs pairs;
  for (int tens = 2; tens <= 9; ++tens)
    pairs.emplace_back(std::to_string(tens * 10) + "er", kTens[tens] + "er");
  for (int y = 1100; y <= 2090; y += 10) pairs.emplace_back(std::to_string(y) + "er", year(y) + "er");
  return pairs;
}

// German declines the day's ordinal with the article before the date: "dritter Mai" on its
// own, "der dritte Mai", and after a preposition with its article (am, vom, zum) or a dative
// or accusative article "am dritten Mai", "den dritten Mai".
Fst datesAfterArticles(const Language& language) {
  Pairs weak;
  Pairs declined;
  for (const std::string& word : {"der"}) {
    weak.emplace_back(word, word);
    weak.emplace_back(capitalized(word), capitalized(word));
  }
  for (const std::string& word : {"am", "vom", "zum", "beim", "dem", "den", "des"}) {
    declined.emplace_back(word, word);
    declined.emplace_back(capitalized(word), capitalized(word));
  }
  auto after = [&](const Pairs& words, const std::function<std::string(int)>& day) {
    return concat({nameToken(stringMap(words)), drop(" "), tokenOf(dateBlock(language, day))});
  };
  return unionOf({after(weak, [](int d) { return ordinal(d); }),
                  after(declined, [](int d) { return ordinal(d) + "n"; })});
}

// Rulers and popes are numbered with an ordinal after the article: "Heinrich VIII." is
// "Heinrich der Achte", "Elisabeth II." "Elisabeth die Zweite". The numeral is written with
// a dot, often left out.
const std::vector<std::string> kRulers{
    "Adolf",      "Albrecht", "Alexander", "Alfons",    "August", "Benedikt",  "Bonifatius", "Christian",
    "Clemens",    "Eduard",   "Ernst",     "Ferdinand", "Franz",  "Friedrich", "Georg",      "Gregor",
    "Gustav",     "Hadrian",  "Heinrich",  "Innozenz",  "Iwan",   "Jakob",     "Johann",     "Johannes",
    "Joseph",     "Josef",    "Julius",    "Karl",      "Konrad", "Leo",       "Leopold",    "Ludwig",
    "Maximilian", "Napoleon", "Nikolaus",  "Otto",      "Paul",   "Peter",     "Philipp",    "Pius",
    "Richard",    "Rudolf",   "Sigismund", "Sixtus",    "Urban",  "Viktor",    "Wilhelm"};
const std::vector<std::string> kQueens{"Elisabeth", "Katharina", "Margarethe", "Maria",  "Viktoria",
                                       "Isabella",  "Christina", "Beatrix",    "Juliana"};

Fst regnalNames(bool dotted) {
  Pairs numerals;
  for (int n = 1; n <= 39; ++n)
    numerals.emplace_back(romanOf(n) + (dotted ? "." : ""), capitalized(ordinal(n)));
  const Fst numeral = stringMap(numerals);
  return nameToken(unionOf({concat({acceptAny(kRulers), accept(" "), insert("der "), numeral}),
                            concat({acceptAny(kQueens), accept(" "), insert("die "), numeral})}));
}

Language build() {
  Language l;
  l.code = "de";
  l.cardinal = kCardinal;
  l.minus = "minus";
  l.decimalSeparator = ",";
  l.groupSeparator = ".";
  l.moreGroupSeparators = {" ", "\u00A0", "\u202F"};
  l.point = "Komma";
  l.digits.assign(kUnits.begin(), kUnits.begin() + 10);
  l.ordinals = {{"", ".", &kOrdinal, 12}};
  l.ordinalDotNotFinal = true;

  l.denominator = [](int d, bool plural) {
    if (d == 2) return std::string(plural ? "halbe" : "halb");
    std::string stem = d == 100 ? std::string("hundertste") : ordinal(d);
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
                  {"€", true, "Euro", "Euro", "Cent", "Cent", &kAttributive},
                  {"$", true, "Dollar", "Dollar", "Cent", "Cent", &kAttributive},
                  {"$", false, "Dollar", "Dollar", "Cent", "Cent", &kAttributive},
                  {"£", true, "Pfund", "Pfund", "Penny", "Pence", &kAttributive},
                  {"£", false, "Pfund", "Pfund", "Penny", "Pence", &kAttributive},
                  {"¥", false, "Yen", "Yen", "Sen", "Sen", &kAttributive}};
  // Codes stand before or after the amount, in capitals or not.
  for (const auto& [code, major, minor] :
       std::vector<std::array<std::string, 3>>{{"EUR", "Euro", "Cent"},
                                               {"CHF", "Franken", "Rappen"},
                                               {"USD", "Dollar", "Cent"},
                                               {"GBP", "Pfund", "Penny"}}) {
    const std::string pence = code == "GBP" ? "Pence" : minor;
    for (const std::string& written : {code, lower(code)}) {
      l.currencies.push_back({written, false, major, major, minor, pence, &kAttributive});
      l.currencies.push_back({written, true, major, major, minor, pence, &kAttributive});
    }
  }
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
             {"°C", "Grad Celsius", "Grad Celsius", &kAttributive},
             {"°", "Grad", "Grad", &kAttributive},
             {"h", "Stunde", "Stunden", &kFeminine},
             {"Std.", "Stunde", "Stunden", &kFeminine},
             {"min", "Minute", "Minuten", &kFeminine},
             {"Min.", "Minute", "Minuten", &kFeminine},
             {"s", "Sekunde", "Sekunden", &kFeminine},
             {"Sek.", "Sekunde", "Sekunden", &kFeminine},
             {"t", "Tonne", "Tonnen", &kFeminine},
             {"m²", "Quadratmeter", "Quadratmeter", &kAttributive},
             {"qm", "Quadratmeter", "Quadratmeter", &kAttributive},
             {"km²", "Quadratkilometer", "Quadratkilometer", &kAttributive},
             {"m³", "Kubikmeter", "Kubikmeter", &kAttributive},
             {"kW", "Kilowatt", "Kilowatt", &kAttributive},
             {"kWh", "Kilowattstunde", "Kilowattstunden", &kFeminine},
             {"PS", "PS", "PS", &kAttributive},
             {"MB", "Megabyte", "Megabyte", &kAttributive},
             {"GB", "Gigabyte", "Gigabyte", &kAttributive},
             {"Tsd.", "tausend", "tausend", &kAttributive},
             {"Mio.", "Million", "Millionen", &kFeminine},
             {"Mrd.", "Milliarde", "Milliarden", &kFeminine}};
  l.symbols = {{"@", "ät"},           {".", "Punkt"},       {"-", "Strich"}, {"_", "Unterstrich"},
               {"/", "Schrägstrich"}, {":", "Doppelpunkt"}, {"+", "plus"},   {"ext", "Durchwahl"}};
  l.at = "ät";
  l.marks = {"„", "“", "”", "‚", "‘", "’", "«", "»", "…"};
  l.extras = [](Readings& readings) {
    const Language& language = readings.language();
    const Fst d = digit();
    // Area code and number: "030 1234567", "0171/1234567", "089-12 34 56".
    const Fst gap = unionOf({drop(" "), drop("/"), drop("-"), drop(" / ")});
    const Fst telephone = nameToken(concat(
        {digitNames(language.digits, " ", 3, 5), gap, insert(" "), digitNames(language.digits, " ", 2, 8),
         repeat(
             concat({unionOf({drop(" "), drop("-")}), insert(" "), digitNames(language.digits, " ", 2, 4)}),
             0, 3)}));
    const Fst areaCode = concat({accept("0"), repeat(d, 2, 4)});
    return std::vector<ExtraTokens>{
        {compose(concat({areaCode, unionOf({accept(" "), accept("/"), accept("-"), accept(" / ")}),
                         repeat(d, 2, 8), repeat(concat({anyByteOf(" -"), repeat(d, 2, 4)}), 0, 3)}),
                 telephone),
         0.8f},
        {rangeTokens(readings, {"-", "–", "—"}, "bis"), 0.9f},
        {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})),
         0.95f},
        {serialTokens(readings), 1.5f},
        {wordTokens(kAbbreviations), 0.9f},
        {wordTokens(decades()), 0.9f},
        {datesAfterArticles(language), 0.7f},
        {regnalNames(false), 0.9f},
        {regnalNames(true), 0.9f, true},
        // The dot is the numeral's when a mark follows: "Benedikt XVI., später".
        {concat({regnalNames(true), nameToken(anyByteOf(",;:!?)"))}), 0.9f},
    };
  };
  return l;
}

}  // namespace

const Language& german() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
