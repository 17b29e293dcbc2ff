// German: numbers below a million written as one word, "eine Million" up to the Billiarden,
// ordinals declined by the article and the noun around them, day-first dates, years read in
// hundreds.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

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
    default: {
      // Million, Milliarde, Billion, Billiarde: feminine nouns, "-en" in the plural.
      static const std::array<const char*, 4> kScales{"Million", "Milliarde", "Billion", "Billiarde"};
      const std::string scale = kScales[static_cast<std::size_t>(place.scale - 2)];
      const std::string plural = scale.back() == 'e' ? scale + "n" : scale + "en";
      return (place.leading() ? "" : " ") +
             (v == 1 ? "eine " + scale : belowThousand(v, false) + " " + plural);
    }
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

// Up to the Billiarden: 18 digits.
const std::vector<int> kGroups{3, 3, 3, 3, 3, 3};
const NumberSystem kCardinal{kGroups, [](const GroupPlace& p) { return group(p, true); }, "null", 18};
// Before a noun: "ein Euro", "einundzwanzig Euro".
const NumberSystem kAttributive{kGroups, [](const GroupPlace& p) { return group(p, false); }, "null", 18};
// Before a feminine noun: "eine Stunde", but "einundzwanzig Stunden".
const NumberSystem kFeminine{
    kGroups,
    [](const GroupPlace& p) { return p.top == 0 && p.value == 1 ? std::string("eine") : group(p, false); },
    "null", 18};

// The ordinal with the ending its article, case and gender ask for, after the "-te" every
// form starts with: "" (der dritte), "r" (dritter Mai), "n" (am dritten), "s" (drittes Mal),
// "m" (mit drittem Gang).
NumberSystem declinedOrdinal(const std::string& ending, int maxDigits) {
  return {{3, 3, 3, 3},
          [ending](const GroupPlace& p) {
            std::string words = group(p, true);
            // "hundertste", "tausendste": an ordinal drops the "ein" of its first hundred or thousand.
            for (const std::string round : {"einhundert", "eintausend"}) {
              if (p.leading() && words.compare(0, round.size(), round) == 0) words.erase(0, 3);
            }
            return p.last() ? ordinalOf(words, p.value, p.scale) + ending : words;
          },
          "nullte" + ending,
          maxDigits};
}
const NumberSystem kOrdinal = declinedOrdinal("", 12);
// The endings are written after numbers below a million ("7tem", "20sten"): the readings
// stop there, which keeps the grammars small.
constexpr int kDeclinedDigits = 6;
const NumberSystem kOrdinalR = declinedOrdinal("r", kDeclinedDigits);
const NumberSystem kOrdinalN = declinedOrdinal("n", kDeclinedDigits);
const NumberSystem kOrdinalS = declinedOrdinal("s", kDeclinedDigits);
const NumberSystem kOrdinalM = declinedOrdinal("m", kDeclinedDigits);

std::string capitalized(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Each word as written and with a capital: a word opens a sentence too.
Pairs asWritten(const std::vector<std::string>& words) {
  Pairs pairs;
  for (const auto& word : words) {
    pairs.emplace_back(word, word);
    if (capitalized(word) != word) pairs.emplace_back(capitalized(word), capitalized(word));
  }
  return pairs;
}

// Capitals that look like Roman numerals but are read as words or letters.
const std::vector<std::string> kRomanWords{"CD", "DC", "CC", "CM", "MD", "DM", "MC", "CV", "CI", "DI", "LI",
                                           "MI", "MIX", "MIL", "DIV", "CIV", "XL", "XXL", "XXX", "MM", "MMM",
                                           "VI",
                                           // One letter of these is a letter: "Vitamin C", "Größe M".
                                           "C", "D", "L", "M"};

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
                           {"Fr.", "Frau"},
                           {"Jh.", "Jahrhundert"},
                           {"v. Chr.", "vor Christus"},
                           {"n. Chr.", "nach Christus"},
                           // English titles before a name.
                           {"Mr.", "Mister"},
                           {"Mrs.", "Misses"},
                           {"Ms.", "Miss"}};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }
std::string ordinal(int n) { return spell(kOrdinal, static_cast<unsigned long long>(n)); }

std::string year(int y) {
  if (y >= 1100 && y < 2000)
    return belowHundred(y / 100, false) + "hundert" + (y % 100 ? belowHundred(y % 100, true) : "");
  return cardinal(y);
}

// "1990er", "80er": decades read as "neunzehnhundertneunziger", "achtziger".
Pairs decades() {
  Pairs pairs;
  for (int tens = 2; tens <= 9; ++tens)
    pairs.emplace_back(std::to_string(tens * 10) + "er", kTens[tens] + "er");
  for (int y = 1100; y <= 2090; y += 10) pairs.emplace_back(std::to_string(y) + "er", year(y) + "er");
  return pairs;
}

const std::vector<std::string> kMonths{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                       "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// Month names and their abbreviations, in any case ("12. mai" is "zwölfter Mai").
Pairs writtenMonths() {
  Pairs spellings;
  for (const auto& m : kMonths) spellings.emplace_back(m, m);
  for (const auto& [written, spoken] :
       Pairs{{"Jan.", "Januar"},   {"Jan", "Januar"},     {"Feb.", "Februar"},   {"Febr.", "Februar"},
             {"Feb", "Februar"},   {"Mär.", "März"},      {"Mrz.", "März"},      {"Mrz", "März"},
             {"Apr.", "April"},    {"Apr", "April"},      {"Jun.", "Juni"},      {"Jul.", "Juli"},
             {"Aug.", "August"},   {"Aug", "August"},     {"Sep.", "September"}, {"Sept.", "September"},
             {"Sep", "September"}, {"Sept", "September"}, {"Okt.", "Oktober"},   {"Okt", "Oktober"},
             {"Nov.", "November"}, {"Nov", "November"},   {"Dez.", "Dezember"},  {"Dez", "Dezember"}}) {
    spellings.emplace_back(written, spoken);
  }
  Pairs pairs;
  std::set<std::string> seen;
  for (const auto& [written, spoken] : spellings) {
    for (const std::string& form : {written, lower(written), upper(written)}) {
      if (seen.insert(form).second) pairs.emplace_back(form, spoken);
    }
  }
  return pairs;
}

// ---- Units ----------------------------------------------------------------------------------

struct UnitWords {
  std::string symbol;
  std::string singular;
  std::string plural;
  bool feminine = false;  // "eine Stunde", "eine Meile"
};

const std::vector<UnitWords> kUnitWords{
    {"nm", "Nanometer", "Nanometer"},
    {"µm", "Mikrometer", "Mikrometer"},
    {"μm", "Mikrometer", "Mikrometer"},
    {"mm", "Millimeter", "Millimeter"},
    {"cm", "Zentimeter", "Zentimeter"},
    {"dm", "Dezimeter", "Dezimeter"},
    {"m", "Meter", "Meter"},
    {"km", "Kilometer", "Kilometer"},
    {"ft", "Fuß", "Fuß"},
    {"yd", "Yard", "Yard"},
    {"yds", "Yard", "Yard"},
    // "in" is the preposition: "5 in Berlin".
    {"inch", "Zoll", "Zoll"},
    {"sq ft", "Quadratfuß", "Quadratfuß"},
    {"ft²", "Quadratfuß", "Quadratfuß"},
    {"sq in", "Quadratzoll", "Quadratzoll"},
    {"in²", "Quadratzoll", "Quadratzoll"},
    {"ft³", "Kubikfuß", "Kubikfuß"},
    {"cu ft", "Kubikfuß", "Kubikfuß"},
    {"sq mi", "Quadratmeile", "Quadratmeilen", true},
    {"ac", "Acre", "Acres"},
    {"mi", "Meile", "Meilen", true},
    {"sm", "Seemeile", "Seemeilen", true},
    {"mg", "Milligramm", "Milligramm"},
    {"µg", "Mikrogramm", "Mikrogramm"},
    {"μg", "Mikrogramm", "Mikrogramm"},
    {"g", "Gramm", "Gramm"},
    {"kg", "Kilogramm", "Kilogramm"},
    {"t", "Tonne", "Tonnen", true},
    {"lb", "Pfund", "Pfund"},
    {"lbs", "Pfund", "Pfund"},
    {"oz", "Unze", "Unzen", true},
    {"ct", "Karat", "Karat"},
    {"ml", "Milliliter", "Milliliter"},
    {"cl", "Zentiliter", "Zentiliter"},
    {"dl", "Deziliter", "Deziliter"},
    {"l", "Liter", "Liter"},
    {"L", "Liter", "Liter"},
    {"hl", "Hektoliter", "Hektoliter"},
    {"cm³", "Kubikzentimeter", "Kubikzentimeter"},
    {"ccm", "Kubikzentimeter", "Kubikzentimeter"},
    {"m³", "Kubikmeter", "Kubikmeter"},
    {"gal", "Gallone", "Gallonen", true},
    {"qt", "Quart", "Quart"},
    {"pt", "Pint", "Pint"},
    {"fl oz", "Flüssigunze", "Flüssigunzen", true},
    {"mm²", "Quadratmillimeter", "Quadratmillimeter"},
    {"cm²", "Quadratzentimeter", "Quadratzentimeter"},
    {"m²", "Quadratmeter", "Quadratmeter"},
    {"qm", "Quadratmeter", "Quadratmeter"},
    {"km²", "Quadratkilometer", "Quadratkilometer"},
    {"qkm", "Quadratkilometer", "Quadratkilometer"},
    {"ha", "Hektar", "Hektar"},
    {"/m²", "pro Quadratmeter", "pro Quadratmeter"},
    {"/qm", "pro Quadratmeter", "pro Quadratmeter"},
    {"/km²", "pro Quadratkilometer", "pro Quadratkilometer"},
    {"/ha", "pro Hektar", "pro Hektar"},
    {"/h", "pro Stunde", "pro Stunde"},
    {"ns", "Nanosekunde", "Nanosekunden", true},
    {"µs", "Mikrosekunde", "Mikrosekunden", true},
    {"μs", "Mikrosekunde", "Mikrosekunden", true},
    {"ms", "Millisekunde", "Millisekunden", true},
    {"s", "Sekunde", "Sekunden", true},
    {"Sek.", "Sekunde", "Sekunden", true},
    {"sek", "Sekunde", "Sekunden", true},
    {"min", "Minute", "Minuten", true},
    {"Min.", "Minute", "Minuten", true},
    {"h", "Stunde", "Stunden", true},
    {"Std.", "Stunde", "Stunden", true},
    {"km/h", "Kilometer pro Stunde", "Kilometer pro Stunde"},
    {"kmh", "Kilometer pro Stunde", "Kilometer pro Stunde"},
    {"m/s", "Meter pro Sekunde", "Meter pro Sekunde"},
    {"mph", "Meile pro Stunde", "Meilen pro Stunde", true},
    {"kn", "Knoten", "Knoten"},
    {"l/100 km", "Liter pro hundert Kilometer", "Liter pro hundert Kilometer"},
    {"l/100km", "Liter pro hundert Kilometer", "Liter pro hundert Kilometer"},
    {"kJ", "Kilojoule", "Kilojoule"},
    {"MJ", "Megajoule", "Megajoule"},
    {"cal", "Kalorie", "Kalorien", true},
    {"kcal", "Kilokalorie", "Kilokalorien", true},
    {"Wh", "Wattstunde", "Wattstunden", true},
    {"kWh", "Kilowattstunde", "Kilowattstunden", true},
    {"MWh", "Megawattstunde", "Megawattstunden", true},
    {"GWh", "Gigawattstunde", "Gigawattstunden", true},
    {"TWh", "Terawattstunde", "Terawattstunden", true},
    {"W", "Watt", "Watt"},
    {"kW", "Kilowatt", "Kilowatt"},
    {"MW", "Megawatt", "Megawatt"},
    {"GW", "Gigawatt", "Gigawatt"},
    {"PS", "PS", "PS"},
    {"V", "Volt", "Volt"},
    {"mV", "Millivolt", "Millivolt"},
    {"kV", "Kilovolt", "Kilovolt"},
    {"mA", "Milliampere", "Milliampere"},
    {"mAh", "Milliamperestunde", "Milliamperestunden", true},
    {"Ah", "Amperestunde", "Amperestunden", true},
    {"Ω", "Ohm", "Ohm"},
    {"kΩ", "Kiloohm", "Kiloohm"},
    {"Hz", "Hertz", "Hertz"},
    {"kHz", "Kilohertz", "Kilohertz"},
    {"MHz", "Megahertz", "Megahertz"},
    {"GHz", "Gigahertz", "Gigahertz"},
    {"Pa", "Pascal", "Pascal"},
    {"hPa", "Hektopascal", "Hektopascal"},
    {"kPa", "Kilopascal", "Kilopascal"},
    {"bar", "Bar", "Bar"},
    {"mbar", "Millibar", "Millibar"},
    {"°C", "Grad Celsius", "Grad Celsius"},
    {"°F", "Grad Fahrenheit", "Grad Fahrenheit"},
    {"°", "Grad", "Grad"},
    {"kB", "Kilobyte", "Kilobyte"},
    {"KB", "Kilobyte", "Kilobyte"},
    {"MB", "Megabyte", "Megabyte"},
    {"GB", "Gigabyte", "Gigabyte"},
    {"TB", "Terabyte", "Terabyte"},
    {"kbit/s", "Kilobit pro Sekunde", "Kilobit pro Sekunde"},
    {"Mbit/s", "Megabit pro Sekunde", "Megabit pro Sekunde"},
    {"Gbit/s", "Gigabit pro Sekunde", "Gigabit pro Sekunde"},
    {"dB", "Dezibel", "Dezibel"},
    {"%", "Prozent", "Prozent"},
    {"‰", "Promille", "Promille"},
    {"mol", "Mol", "Mol"},
    {"Tsd.", "tausend", "tausend"},
    {"Mio.", "Million", "Millionen", true},
    {"Mrd.", "Milliarde", "Milliarden", true}};

// The table in the readings of the number before it, and in the other cases of its symbols
// that no currency code is written as.
std::vector<Unit> units(const std::vector<Currency>& currencies) {
  std::vector<Unit> table;
  for (const auto& unit : kUnitWords) {
    table.push_back({unit.symbol, unit.singular, unit.plural, unit.feminine ? &kFeminine : &kAttributive});
  }
  std::vector<std::string> codes;
  for (const auto& currency : currencies) codes.push_back(currency.symbol);
  return withOtherCases(table, codes);
}

// ---- Currencies ---------------------------------------------------------------------------------

struct CurrencyWords {
  std::vector<std::string> symbols;  // written before or after the amount
  std::vector<std::string> codes;    // written before or after it, in capitals or not
  std::string major, majorPlural, minor, minorPlural;
  bool feminine = false;  // "eine Krone", "eine Lira"
  bool after = false;     // the symbol only follows the amount ("5 kr", "5 Kč")
};

const std::vector<CurrencyWords> kCurrencyWords{
    {{"€"}, {"EUR"}, "Euro", "Euro", "Cent", "Cent"},
    {{"$", "US$"}, {"USD"}, "Dollar", "Dollar", "Cent", "Cent"},
    {{"£"}, {"GBP"}, "Pfund", "Pfund", "Penny", "Pence"},
    {{"¥"}, {"JPY"}, "Yen", "Yen", "Sen", "Sen"},
    {{}, {"CHF", "Fr."}, "Franken", "Franken", "Rappen", "Rappen"},
    {{"C$"}, {"CAD"}, "kanadischer Dollar", "kanadische Dollar", "Cent", "Cent"},
    {{"A$"}, {"AUD"}, "australischer Dollar", "australische Dollar", "Cent", "Cent"},
    {{"₽"}, {"RUB"}, "Rubel", "Rubel", "Kopeke", "Kopeken"},
    {{"₩"}, {"KRW"}, "Won", "Won", "Jeon", "Jeon"},
    {{"元"}, {"CNY", "RMB"}, "Yuan", "Yuan", "Fen", "Fen"},
    {{"R$"}, {"BRL"}, "Real", "Reais", "Centavo", "Centavos"},
    {{}, {"ZAR"}, "Rand", "Rand", "Cent", "Cent"},
    {{"zł"}, {"PLN"}, "Złoty", "Złoty", "Groszy", "Groszy", false, true},
    {{"Ft"}, {"HUF"}, "Forint", "Forint", "Fillér", "Fillér", false, true},
    {{"₹"}, {"INR"}, "Rupie", "Rupien", "Paisa", "Paise", true},
    {{"₺"}, {"TRY"}, "Lira", "Lira", "Kuruş", "Kuruş", true},
    {{"kr"}, {"SEK", "NOK", "DKK", "ISK"}, "Krone", "Kronen", "Öre", "Öre", true, true},
    {{"Kč"}, {"CZK"}, "Krone", "Kronen", "Heller", "Heller", true, true},
    {{"₴"}, {"UAH"}, "Hrywnja", "Hrywnja", "Kopeke", "Kopeken", true},
};

// Every symbol and code of the table, with the number read in the currency's gender: "ein
// Euro", "eine Krone".
std::vector<Currency> currencies() {
  std::vector<Currency> table;
  for (const auto& c : kCurrencyWords) {
    const NumberSystem* reading = c.feminine ? &kFeminine : &kAttributive;
    auto add = [&](const std::string& written, bool before) {
      table.push_back({written, before, c.major, c.majorPlural, c.minor, c.minorPlural, reading});
    };
    for (const auto& symbol : c.symbols) {
      add(symbol, false);
      if (!c.after) add(symbol, true);
    }
    for (const auto& code : c.codes) {
      std::vector<std::string> spellings{code};
      // In small letters too, unless a unit is written so ("sek" is seconds).
      const bool unit = std::any_of(kUnitWords.begin(), kUnitWords.end(),
                                    [&](const UnitWords& u) { return u.symbol == lower(code); });
      if (lower(code) != code && !unit) spellings.push_back(lower(code));
      for (const auto& written : spellings) {
        add(written, false);
        add(written, true);
      }
    }
  }
  return table;
}

// ---- Shared pieces of the extra tokens --------------------------------------------------------

Fst nonZeroDigit() { return anyByteOf("123456789"); }

// Digits without a leading zero, `min` to `max` of them.
Fst wholeDigits(int min, int max) { return concat({nonZeroDigit(), repeat(digit(), min - 1, max - 1)}); }

// Digits of up to `max` places read in `system`, at classify time.
Fst spoken(int max, const NumberSystem& system) {
  return compose(wholeDigits(1, max), numberWords(system, max));
}

Fst letter() {
  std::string ascii;
  for (char c = 'a'; c <= 'z'; ++c) ascii.push_back(c);
  for (char c = 'A'; c <= 'Z'; ++c) ascii.push_back(c);
  return unionOf({anyByteOf(ascii), acceptAny({"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"})});
}

Fst capitals() {
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  return plus(anyByteOf(letters));
}

Fst space() { return drop(" "); }

// Digits named one by one, a space between them.
Fst digitByDigit(int min, int max) { return digitNames(kUnits, " ", min, max); }

// A decimal block with its digits: "2,5".
Fst decimalToken(int maxWhole) {
  return tokenOf(
      block("decimal", concat({field("integer_part", unionOf({wholeDigits(1, maxWhole), accept("0")})),
                               drop(","), field("fractional_part", plainDigits())})));
}

// Words that open a sentence and are no noun: the dot of a number before one ends the
// sentence ("Es waren 5. Dann ..."), where before a noun the number is an ordinal ("5. Klasse").
const std::vector<std::string> kSentenceOpeners{
    "Dann",   "Danach",   "Das",       "Dies",  "Diese", "Er",      "Sie",   "Es",    "Wir",   "Ich",
    "Ihr",    "Man",      "Aber",      "Und",   "Oder",  "Doch",    "Jetzt", "Heute", "Also",  "So",
    "Da",     "Dort",     "Hier",      "Auch",  "Noch",  "Nun",     "Wenn",  "Als",   "Weil",  "Wie",
    "Was",    "Wer",      "Wo",        "Warum", "Ein",   "Eine",    "Nur",   "Sonst", "Damit", "Deshalb",
    "Später", "Trotzdem", "Insgesamt", "Davon", "Mehr",  "Seitdem", "Daher", "Dabei"};

Fst sentenceOpener() { return nameToken(acceptAny(kSentenceOpeners)); }

// ---- Ordinals ---------------------------------------------------------------------------------

// Nouns that often follow an ordinal, by gender: with no article, or after "ein", the ending
// follows the noun ("dritter Platz", "drittes Mal", "dritte Runde").
const std::vector<std::string> kMasculineNouns{
    "Geburtstag", "Jahrestag", "Hochzeitstag", "Todestag", "Platz",     "Rang",     "Stock",
    "Tag",        "Monat",     "Versuch",      "Teil",     "Band",      "Schritt",  "Durchgang",
    "Spieltag",   "Advent",    "Preis",        "Sieg",     "Weltkrieg", "Satz",     "Abschnitt",
    "Absatz",     "Lauf",      "Anlauf",       "Punkt",    "Jahrgang",  "Sonntag",  "Bezirk",
    "Akt",        "Gang",      "Wahlgang",     "Titel",    "Kreuzzug",  "Lehrgang", "Kongress",
    "Parteitag",  "Zug",       "Sohn",         "Enkel",    "Anlauf",    "Fall",     "Termin"};
const std::vector<std::string> kFeminineNouns{
    "Klasse",       "Auflage", "Etage",    "Runde",      "Stelle",           "Liga",
    "Woche",        "Staffel", "Folge",    "Ausgabe",    "Generation",       "Saison",
    "Halbzeit",     "Strophe", "Person",   "Wahl",       "Sitzung",          "Stunde",
    "Szene",        "Lektion", "Hälfte",   "Mannschaft", "Etappe",           "Amtszeit",
    "Ebene",        "Reihe",   "Tochter",  "Spielzeit",  "Lesung",           "Instanz",
    "Kategorie",    "Welle",   "Republik", "Sinfonie",   "Symphonie",        "Periode",
    "Wiederholung", "Chance",  "Zeile",    "Seite",      "Version",          "Fassung",
    "Division",     "Minute",  "Sekunde",  "Bundesliga", "Legislaturperiode"};
const std::vector<std::string> kNeuterNouns{
    "Mal",       "Jahr",      "Jahrhundert", "Jahrtausend", "Jahrzehnt",    "Kapitel",  "Semester",
    "Quartal",   "Tor",       "Spiel",       "Rennen",      "Album",        "Buch",     "Kind",
    "Stockwerk", "Gebot",     "Schuljahr",   "Lebensjahr",  "Treffen",      "Element",  "Level",
    "Programm",  "Gesetz",    "Haus",        "Konzert",     "Obergeschoss", "Geschoss", "Heft",
    "Lied",      "Werk",      "Mitglied",    "Turnier",     "Festival",     "Examen",   "Staatsexamen",
    "Regiment",  "Bataillon", "Kabinett",    "Konzil",      "Reich",        "Stück",    "Bild"};

// Article words by the ending they give the ordinal after them.
const std::vector<std::string> kWeakArticles{// nominative and accusative: "-te"
                                             "der",    "die",   "das",    "jeder",  "jede",  "jedes",
                                             "dieser", "diese", "dieses", "eine",   "keine", "meine",
                                             "deine",  "seine", "ihre",   "unsere", "ins",   "aufs",
                                             "fürs",   "ans",   "übers",  "durchs", "ums"};
const std::vector<std::string> kObliqueArticles{
    // dative, genitive, plural: "-ten"
    "dem",    "den",    "des",    "am",     "vom",     "zum",     "zur",     "im",      "beim",   "einem",
    "einen",  "einer",  "eines",  "diesem", "diesen",  "jedem",   "jeden",   "keinem",  "keinen", "keiner",
    "meinem", "meinen", "meiner", "meines", "deinem",  "deinen",  "seinem",  "seinen",  "seiner", "seines",
    "ihrem",  "ihren",  "ihrer",  "ihres",  "unserem", "unseren", "unserer", "unseres", "dessen", "deren"};
const std::vector<std::string> kIndefiniteArticles{// ending by the noun: "ein dritter Platz"
                                                   "ein", "kein", "mein", "dein", "sein", "ihr", "unser"};

// An ordinal token whose ending is already chosen: the verbalizer reads `features` as one of
// the written endings of `Language::ordinals`.
Fst ordinalToken(const std::string& features) {
  return tokenOf(block("ordinal", concat({insert("morphosyntactic_features: \"" + features + "\" "),
                                          field("integer", wholeDigits(1, 6))})));
}

Fst dottedOrdinal(const std::string& features) { return concat({ordinalToken(features), drop(".")}); }

// "zum 5. Mal", "der 40. Geburtstag", "ein 3. Platz", "3. Klasse": the article or the noun
// picks the ending; the words around the number are kept as written.
std::vector<ExtraTokens> ordinalsInContext() {
  const Fst weak = nameToken(stringMap(asWritten(kWeakArticles)));
  const Fst oblique = nameToken(stringMap(asWritten(kObliqueArticles)));
  const Fst indefinite = nameToken(stringMap(asWritten(kIndefiniteArticles)));
  const Fst masculine = nameToken(acceptAny(kMasculineNouns));
  const Fst feminine = nameToken(acceptAny(kFeminineNouns));
  const Fst neuter = nameToken(acceptAny(kNeuterNouns));
  const Fst der = nameToken(stringMap({{"der", "der"}, {"Der", "Der"}}));
  // The number written with its case ending: "7ter", "3tem", "20sten".
  std::vector<Fst> written;
  for (const char* ending : {"te", "ter", "ten", "tes", "tem", "ste", "ster", "sten", "stes", "stem"}) {
    const std::string e(ending);
    const std::string features = e.substr(0, 1) == "s" ? e.substr(1) : e;
    written.push_back(concat({ordinalToken(features), drop(e)}));
  }
  // At the end of a sentence the dot is the ordinal's and the sentence's: "Er kam am zweiten."
  const Fst sentenceDot = nameToken(accept("."));
  return {
      {concat({weak, space(), dottedOrdinal(".")}), 0.7f, true},
      {concat({oblique, space(), dottedOrdinal("ten")}), 0.7f, true},
      {concat({weak, space(), ordinalToken("."), sentenceDot}), 0.8f},
      {concat({oblique, space(), ordinalToken("ten"), sentenceDot}), 0.8f},
      {concat({weak, space(), ordinalToken("."), sentenceDot, space(), sentenceOpener()}), 0.8f},
      {concat({oblique, space(), ordinalToken("ten"), sentenceDot, space(), sentenceOpener()}), 0.8f},
      // "der" before a feminine noun is dative or genitive: "in der dritten Klasse".
      {concat({der, space(), dottedOrdinal("ten"), space(), feminine}), 0.7f},
      {concat({indefinite, space(),
               unionOf({concat({dottedOrdinal("ter"), space(), masculine}),
                        concat({dottedOrdinal("tes"), space(), neuter})})}),
       0.7f},
      {unionOf({concat({dottedOrdinal("ter"), space(), masculine}),
                concat({dottedOrdinal("."), space(), feminine}),
                concat({dottedOrdinal("tes"), space(), neuter})}),
       0.8f},
      {unionOf(written), 0.9f},
  };
}

// German declines the day's ordinal with the article before the date: "dritter Mai" on its
// own, "der dritte Mai", and after a preposition with its article (am, vom, zum) or a dative
// or accusative article "am dritten Mai", "den dritten Mai".
Fst datesAfterArticles(const Language& language,
                       const std::function<Fst(const std::function<std::string(int)>&)>& more) {
  const Fst weak = nameToken(stringMap(asWritten({"der"})));
  // "bis" too: "vom ersten bis dritten Oktober".
  const Fst declined =
      nameToken(stringMap(asWritten({"am", "vom", "zum", "beim", "dem", "den", "des", "bis"})));
  auto after = [&](const Fst& words, const std::function<std::string(int)>& day) {
    return concat({words, drop(" "), tokenOf(unionOf({dateBlock(language, day), more(day)}))});
  };
  return unionOf({after(weak, [](int d) { return ordinal(d); }),
                  after(declined, [](int d) { return ordinal(d) + "n"; })});
}

// Day and month with no year: "14.07", or "3.10." with `dotted` (the month with two digits,
// or a dot after it, so that "3.5" is left alone); `anyMonth` takes "2.3" too, for where the
// words before it make it a date.
Fst shortDates(const std::function<std::string(int)>& day, bool dotted, bool anyMonth = false) {
  Pairs days;
  for (int d = 1; d <= 31; ++d) {
    days.emplace_back(std::to_string(d), day(d));
    if (d < 10) days.emplace_back("0" + std::to_string(d), day(d));
  }
  Pairs months;
  for (int m = 1; m <= 12; ++m) {
    months.emplace_back((m < 10 ? "0" : "") + std::to_string(m), kMonths[m - 1]);
    if (m < 10 && (dotted || anyMonth)) months.emplace_back(std::to_string(m), kMonths[m - 1]);
  }
  const Fst date = concat({field("day", stringMap(days)), drop("."), field("month", stringMap(months))});
  return block("date", dotted ? concat({date, drop(".")}) : date);
}

// "ab 1.4 gilt", "seit 1.4 ist": after "ab" or "seit" a day and month are a date, in the dative
// "ab erstem April", but only before a word in small letters, as "seit 1.4 Jahren" counts; not
// "bis", which reads the date after it ("ab 3.5 bis 4.5").
Fst datesAfterAbOrSeit() {
  const Fst rest = star(unionOf({anyByteOf("abcdefghijklmnopqrstuvwxyz"), acceptAny({"ä", "ö", "ü", "ß"})}));
  const Fst umlaut = acceptAny({"ä", "ö", "ü"});
  const Fst notBis =
      unionOf({concat({unionOf({anyByteOf("acdefghijklmnopqrstuvwxyz"), umlaut}), rest}),
               concat({accept("b"), optional(concat({anyByteOf("abcdefghjklmnopqrstuvwxyz"), rest}))}),
               concat({accept("bi"), optional(concat({anyByteOf("abcdefghijklmnopqrtuvwxyz"), rest}))}),
               concat({accept("bis"), plus(anyByteOf("abcdefghijklmnopqrstuvwxyz")), rest})});
  return concat({nameToken(stringMap(asWritten({"ab", "seit"}))), drop(" "),
                 tokenOf(shortDates([](int d) { return ordinal(d) + "m"; }, false, true)), drop(" "),
                 nameToken(notBis)});
}

// "12 in Display": "in" between a number and a screen or a wheel is the inch, "zwölf Zoll
// Display"; before any other word it is the preposition ("5 in der Küche").
Fst inchesBeforeScreens() {
  const Fst number = cardinalToken(concat({anyByteOf("123456789"), repeat(digit(), 0, 2)}));
  const Fst screens = acceptAny({"Display", "Displays", "Bildschirm", "Monitor", "Fernseher", "Laptop",
                                 "Notebook", "Tablet", "Smartphone", "Touchscreen", "Felgen", "Reifen"});
  return concat({number, drop(" "), nameToken(cross("in", "Zoll")), drop(" "), nameToken(screens)});
}

// ---- Years outside dates -----------------------------------------------------------------------

Fst yearWords(int first, int last) {
  Pairs years;
  for (int y = first; y <= last; ++y) years.emplace_back(std::to_string(y), year(y));
  return stringMap(years);
}

// "im Jahr 1990", "seit 1871", "Mai 1990", "1848 gegründet", "1914-18": a year is read in
// hundreds where the words around it make it one.
std::vector<ExtraTokens> yearsInContext(const Language& language) {
  std::vector<std::string> before{"Jahr",     "Jahre",   "Jahres", "anno",     "seit",     "bis",
                                  "ab",       "um",      "von",    "Mitte",    "Anfang",   "Ende",
                                  "Sommer",   "Winter",  "Herbst", "Frühjahr", "Frühling", "zwischen",
                                  "Jahrgang", "Baujahr", "Stand"};
  Pairs context = asWritten(before);
  for (const auto& [written, spoken] : writtenMonths()) context.emplace_back(written, written);
  const Pairs after{{"geboren", "geboren"}, {"gestorben", "gestorben"},  {"gegründet", "gegründet"},
                    {"erbaut", "erbaut"},   {"v. Chr.", "vor Christus"}, {"n. Chr.", "nach Christus"}};
  const Fst year = nameToken(yearWords(1000, 2099));
  Pairs shortYears;
  for (int y = 0; y <= 99; ++y) shortYears.emplace_back((y < 10 ? "0" : "") + std::to_string(y), cardinal(y));
  const Fst dash = unionOf({drop("-"), drop("–")});
  const Fst range = nameToken(concat({yearWords(1100, 1999), dash, insert(" bis "),
                                      unionOf({yearWords(1000, 2099), stringMap(shortYears)})}));
  // A unit or a currency after the number makes it a quantity: "um 1500 €", "1200-1500 km".
  Pairs measures;
  for (const auto& unit : language.units) measures.emplace_back(unit.symbol, unit.plural);
  for (const auto& currency : language.currencies) {
    if (!currency.before) measures.emplace_back(currency.symbol, currency.majorPlural);
  }
  const Fst amount = compose(concat({anyByteOf("12"), repeat(digit(), 3, 3)}), numberWords(kAttributive, 4));
  const Fst measure = concat({optional(space()), insert(" "), stringMap(measures)});
  const Fst quantity = nameToken(concat({amount, measure}));
  const Fst quantities = nameToken(concat({amount, dash, insert(" bis "), amount, measure}));
  return {
      {concat({nameToken(stringMap(context)), space(), year}), 0.7f},
      {concat({year, space(), nameToken(stringMap(after))}), 0.7f},
      {range, 0.75f},
      {concat({nameToken(stringMap(context)), space(), quantity}), 0.6f},
      {quantities, 0.6f},
  };
}

// ---- Times --------------------------------------------------------------------------------------

Fst hourWords(int last) {
  Pairs hours;
  for (int h = 0; h <= last; ++h) {
    const std::string words = h == 1 ? std::string("ein") : cardinal(h);
    hours.emplace_back(std::to_string(h), words);
    if (h < 10) hours.emplace_back("0" + std::to_string(h), words);
  }
  return stringMap(hours);
}

// "05" -> " fünf Minuten", "01" -> " eine Minute", "00" -> nothing.
Fst countWords(const std::string& one, const std::string& many) {
  Pairs pairs{{"00", ""}, {"01", " eine " + one}};
  for (int n = 2; n <= 59; ++n)
    pairs.emplace_back((n < 10 ? "0" : "") + std::to_string(n), " " + cardinal(n) + " " + many);
  return stringMap(pairs);
}

// "24:30 Uhr" (hour 24 is a German time), "9.45 Uhr" (a dot before "Uhr") and "07:05:40 Uhr"
// (seconds: "sieben Uhr fünf Minuten vierzig Sekunden").
std::vector<ExtraTokens> moreTimes(const Language& language) {
  Pairs minutes;
  for (int m = 0; m <= 59; ++m)
    minutes.emplace_back((m < 10 ? "0" : "") + std::to_string(m), language.minute(m));
  const Fst minute = field("minutes", stringMap(minutes));
  const Fst uhr = concat({optional(space()), drop("Uhr")});
  const Fst midnight =
      block("time", concat({field("hours", cross("24", cardinal(24))), drop(":"), minute, optional(uhr)}));
  const Fst dotted = block("time", concat({field("hours", hourWords(24)), drop("."), minute, uhr}));
  const Fst seconds =
      nameToken(concat({hourWords(24), insert(" Uhr"), drop(":"), countWords("Minute", "Minuten"), drop(":"),
                        countWords("Sekunde", "Sekunden"), optional(uhr)}));
  return {{tokenOf(unionOf({midnight, dotted})), 0.8f}, {seconds, 0.8f}};
}

// ---- Money and scales -------------------------------------------------------------------------

struct Scale {
  std::vector<std::string> written;
  std::string singular;
  std::string plural;
};

const std::vector<Scale> kScaleWords{
    {{"Million", "Millionen", "million", "millionen", "Mio.", "Mio", "mio.", "mio"}, "Million", "Millionen"},
    {{"Milliarde", "Milliarden", "milliarde", "milliarden", "Mrd.", "Mrd", "mrd."},
     "Milliarde",
     "Milliarden"},
    {{"Billion", "Billionen", "billion", "billionen", "Bio."}, "Billion", "Billionen"},
    {{"Billiarde", "Billiarden", "billiarde", "billiarden"}, "Billiarde", "Billiarden"}};

// "4 millionen km", "€3 Mio.", "2,5 Milliarden Euro": the number, the scale word with a capital
// and the unit or currency after them, each its own token. One is "eine Million".
Fst scaledAmounts(const Language& language) {
  std::vector<Fst> numbers;
  const Fst twoOrMore = unionOf({anyByteOf("23456789"), wholeDigits(2, 3)});
  for (const auto& scale : kScaleWords) {
    Pairs dropped;
    for (const auto& written : scale.written) dropped.emplace_back(written, "");
    const Fst scaleWord = concat({optional(space()), stringMap(dropped)});
    numbers.push_back(concat({drop("1"), scaleWord, nameToken(insert("eine " + scale.singular))}));
    numbers.push_back(concat({cardinalToken(twoOrMore), scaleWord, nameToken(insert(scale.plural))}));
    numbers.push_back(concat({decimalToken(3), scaleWord, nameToken(insert(scale.plural))}));
  }
  const Fst number = unionOf(numbers);
  Pairs after;
  for (const auto& unit : language.units) {
    if (unit.symbol != "Mio." && unit.symbol != "Mrd." && unit.symbol != "Tsd.")
      after.emplace_back(unit.symbol, unit.plural);
  }
  std::vector<Fst> before;
  for (const auto& currency : language.currencies) {
    if (currency.before) {
      before.push_back(concat(
          {drop(currency.symbol), optional(space()), number, nameToken(insert(currency.majorPlural))}));
    } else {
      after.emplace_back(currency.symbol, currency.majorPlural);
    }
  }
  return unionOf(
      {concat({number, optional(concat({space(), nameToken(stringMap(after))}))}), unionOf(before)});
}

// Amounts whose decimals are not two digits: "€7,5" and "€7,500" are seven euros fifty,
// "$3,0" three dollars, "€4,125" a decimal number of euros.
Fst moreAmounts(Readings& readings) {
  const Language& language = readings.language();
  const Fst d = digit();
  const Fst twoNotZero = unionOf({concat({nonZeroDigit(), d}), concat({accept("0"), nonZeroDigit()})});
  const Fst cents = unionOf({
      concat({drop(","), field("fractional_part", concat({nonZeroDigit(), insert("0")}))}),
      drop(",0"),
      concat({drop(","), field("fractional_part", twoNotZero), plus(drop("0"))}),
      concat({drop(",00"), plus(drop("0"))}),
  });
  const Fst whole = field("integer_part", readings.digits());
  const Fst decimal = tokenOf(
      block("decimal", concat({field("integer_part", readings.digits()), drop(","),
                               field("fractional_part", concat({d, d, star(d), nonZeroDigit(), star(d)}))})));
  std::vector<Fst> amounts;
  for (const auto& currency : language.currencies) {
    const Fst symbol = cross(currency.symbol, "currency_maj: \"" + currency.symbol + "\" ");
    const Fst word = nameToken(insert(currency.majorPlural));
    if (currency.before) {
      amounts.push_back(tokenOf(block("money", concat({symbol, optional(space()), whole, cents}))));
      amounts.push_back(concat({drop(currency.symbol), optional(space()), decimal, word}));
    } else {
      amounts.push_back(tokenOf(block("money", concat({whole, cents, optional(space()), symbol}))));
      amounts.push_back(concat({decimal, optional(space()), drop(currency.symbol), word}));
    }
  }
  return unionOf(amounts);
}

// ---- Fractions ----------------------------------------------------------------------------------

std::string denominatorOf(int d, bool plural) {
  if (d == 2) return plural ? "halbe" : "halb";
  static const std::map<int, std::string> kRound{{100, "Hundertstel"},
                                                 {1000, "Tausendstel"},
                                                 {10000, "Zehntausendstel"},
                                                 {100000, "Hunderttausendstel"},
                                                 {1000000, "Millionstel"}};
  const auto round = kRound.find(d);
  if (round != kRound.end()) return round->second;
  std::string stem = ordinal(d);
  stem.pop_back();  // "dritte" -> "dritt"
  return capitalized(stem) + "el";
}

// "4 1/2" is "viereinhalb", "2 3/4" "zweidreiviertel", "4½" too; other mixed numbers are
// joined by "und": "drei und zwei Drittel". A unit after them takes its plural.
std::vector<ExtraTokens> mixedNumbers(Readings& readings) {
  const Fst whole = spoken(4, kAttributive);
  const Fst gap = optional(space());
  const Fst glued = stringMap({{"1/2", "einhalb"},
                               {"½", "einhalb"},
                               {"1/4", "einviertel"},
                               {"¼", "einviertel"},
                               {"3/4", "dreiviertel"},
                               {"¾", "dreiviertel"}});
  Pairs units;
  for (const auto& unit : readings.language().units) units.emplace_back(unit.symbol, unit.plural);
  const Fst unit = optional(concat({space(), nameToken(stringMap(units))}));
  const Fst halves = concat({nameToken(concat({whole, gap, glued})), unit});
  const Fst others = concat({cardinalToken(wholeDigits(1, 4)), space(), nameToken(insert("und")),
                             tokenOf(fractionClass(readings).classify), unit});
  // Alone, the fraction characters read like the written fractions.
  const Fst characters =
      tokenOf(block("fraction", stringMap({{"½", "numerator: \"ein\" denominator: \"halb\" "},
                                           {"¼", "numerator: \"ein\" denominator: \"Viertel\" "},
                                           {"¾", "numerator: \"drei\" denominator: \"Viertel\" "},
                                           {"⅓", "numerator: \"ein\" denominator: \"Drittel\" "},
                                           {"⅔", "numerator: \"zwei\" denominator: \"Drittel\" "}})));
  return {{halves, 0.9f}, {others, 0.95f}, {characters, 0.95f}};
}

// Denominators past a hundred: "1/1000" is "ein Tausendstel", "3/250" "drei Zweihundertfünfzigstel".
Fst largeFractions() {
  Pairs singular, plural;
  std::vector<int> denominators;
  for (int d = 101; d <= 1000; ++d) denominators.push_back(d);
  for (int d : {10000, 100000, 1000000}) denominators.push_back(d);
  for (int d : denominators) {
    singular.emplace_back(std::to_string(d), denominatorOf(d, false));
    plural.emplace_back(std::to_string(d), denominatorOf(d, true));
  }
  const Fst many = compose(unionOf({anyByteOf("023456789"), wholeDigits(2, 4)}), numberWords(kCardinal, 4));
  return tokenOf(block(
      "fraction",
      unionOf({concat({field("numerator", cross("1", "ein")), fractionBar(),
                       field("denominator", stringMap(singular))}),
               concat({field("numerator", many), fractionBar(), field("denominator", stringMap(plural))})})));
}

// Over nothing or one there is no part to name: "0/0" is "null durch null", "3/1" "drei durch eins".
Fst quotients() {
  const Fst number = compose(unionOf({accept("0"), wholeDigits(1, 4)}), numberWords(kCardinal, 4));
  return nameToken(concat({number, cross("/", " durch "), stringMap({{"0", "null"}, {"1", "eins"}})}));
}

// ---- Electronic and compounds -------------------------------------------------------------------

// Letters run together as a word; digits and marks each read on their own. A run of letters
// is always followed by something else, so each text has one reading.
Fst addressReading(const Pairs& marks) {
  Pairs pieces = marks;
  for (int n = 0; n <= 9; ++n) pieces.emplace_back(std::to_string(n), kUnits[static_cast<std::size_t>(n)]);
  std::string ascii;
  for (char c = 'a'; c <= 'z'; ++c) ascii.push_back(c);
  for (char c = 'A'; c <= 'Z'; ++c) ascii.push_back(c);
  const Fst run = plus(anyByteOf(ascii));
  const Fst other = stringMap(pieces);
  const Fst step = concat({optional(concat({run, insert(" ")})), other});
  return unionOf(
      {run, concat({step, star(concat({insert(" "), step})), optional(concat({insert(" "), run}))})});
}

// "beispiel.de", "shop.example.com": a domain with no "www." or scheme before it.
Fst bareDomains() {
  const Fst label = addressReading({{"-", "Strich"}});
  const Fst dot = cross(".", " Punkt ");
  const Fst tld = acceptAny({"de", "com", "org", "net", "at", "ch", "eu", "info", "io", "biz", "edu", "gov",
                             "uk", "fr",  "it",  "es",  "nl", "be", "pl", "tv",   "me", "app", "dev"});
  return tokenOf(block("electronic", field("domain", concat({label, star(concat({dot, label})), dot, tld}))));
}

// "@anna": a handle, its letters spelled.
Fst handles() {
  Pairs pieces{{"_", "Unterstrich"}};
  for (int n = 0; n <= 9; ++n) pieces.emplace_back(std::to_string(n), kUnits[static_cast<std::size_t>(n)]);
  for (char c = 'a'; c <= 'z'; ++c) pieces.emplace_back(std::string(1, c), std::string(1, c));
  for (char c = 'A'; c <= 'Z'; ++c) pieces.emplace_back(std::string(1, c), std::string(1, c));
  const Fst piece = plus(concat({insert(" "), stringMap(pieces)}));
  // "@name.me": a dot inside the handle is read, one at its end is the sentence's.
  return nameToken(concat({cross("@", "at"), piece, star(concat({cross(".", " Punkt"), piece}))}));
}

Fst cardinalBeforeSentence() {
  return concat({cardinalToken(unionOf({wholeDigits(1, 12), accept("0")})), nameToken(accept(".")), space(),
                 sentenceOpener()});
}

// "3-D-Brille", "4K-Monitor", "2-Zimmer-Wohnung": the number read, the rest kept.
Fst numberCompounds() {
  const Fst rest = concat({letter(), star(unionOf({letter(), digit(), accept("-")}))});
  return nameToken(concat(
      {spoken(4, kAttributive), insert("-"), unionOf({concat({capitals(), accept("-")}), drop("-")}), rest}));
}

// "Einwohner/km²", "€/m²", "mm/h": a word, a currency or a unit per unit.
Fst perUnit(const Language& language) {
  Pairs per;
  Pairs first;
  for (const auto& unit : language.units) {
    if (unit.symbol.find('/') != std::string::npos) continue;
    per.emplace_back(unit.symbol, unit.singular);
    first.emplace_back(unit.symbol, unit.plural);
  }
  for (const auto& currency : language.currencies) first.emplace_back(currency.symbol, currency.majorPlural);
  // A unit's symbol is its word, not a word of letters.
  const Fst word = weighted(plus(letter()), 0.01f);
  return nameToken(concat({unionOf({word, stringMap(first)}), cross("/", " pro "), stringMap(per)}));
}

// Telephone numbers: area code and number ("030 1234567", "0171/1234567", "089-12 34 56"),
// or a country code and the number run together ("+49301234567").
std::vector<ExtraTokens> telephones() {
  const Fst d = digit();
  const Fst gap = unionOf({drop(" "), drop("/"), drop("-"), drop(" / ")});
  const Fst telephone = nameToken(
      concat({digitByDigit(3, 5), gap, insert(" "), digitByDigit(2, 8),
              repeat(concat({unionOf({drop(" "), drop("-")}), insert(" "), digitByDigit(2, 4)}), 0, 3)}));
  const Fst areaCode = concat({accept("0"), repeat(d, 2, 4)});
  const Fst local =
      compose(concat({areaCode, unionOf({accept(" "), accept("/"), accept("-"), accept(" / ")}),
                      repeat(d, 2, 8), repeat(concat({anyByteOf(" -"), repeat(d, 2, 4)}), 0, 3)}),
              telephone);
  const Fst international = nameToken(concat({cross("+", "plus "), digitByDigit(8, 15)}));
  // "+49 (0)30 1234567", "0049 171 1234567", "+49 30/1234567": a country code with "+" or
  // "00", the trunk zero in brackets, and the area code and number apart.
  const Fst sep = unionOf({drop(" "), drop("-")});
  const Fst country = concat({unionOf({cross("+", "plus "), cross("00", "null null ")}), digitByDigit(2, 2)});
  const Fst trunkZero = concat({optional(drop(" ")), cross("(0)", " null "), optional(drop(" "))});
  const Fst area = compose(concat({anyByteOf("123456789"), repeat(d, 0, 3)}), digitByDigit(1, 4));
  // "+49 (30) 1234567": the area code in brackets, without its zero.
  const Fst bracketedArea = concat({optional(drop(" ")), drop("("), insert(" "), area, drop(")")});
  const Fst withArea = nameToken(concat(
      {country, unionOf({concat({sep, insert(" "), area}), concat({trunkZero, area}), bracketedArea}), gap,
       insert(" "), digitByDigit(2, 8), repeat(concat({sep, insert(" "), digitByDigit(2, 4)}), 0, 3)}));
  return {{local, 0.8f}, {international, 0.8f}, {withArea, 0.8f}};
}

// "26.2 mi": imperial measures come with the English decimal point, read as a decimal.
Fst imperialDecimals() {
  const std::vector<std::string> imperial{"ft",  "yd",    "yds",   "inch", "sq ft", "ft²", "sq in",
                                          "ft³", "cu ft", "sq mi", "ac",   "mi",    "lb",  "lbs",
                                          "oz",  "fl oz", "gal",   "qt",   "pt",    "mph"};
  Pairs plurals;
  for (const auto& unit : kUnitWords) {
    if (std::find(imperial.begin(), imperial.end(), unit.symbol) != imperial.end())
      plurals.emplace_back(unit.symbol, unit.plural);
  }
  const Fst decimal =
      tokenOf(block("decimal", concat({field("integer_part", unionOf({wholeDigits(1, 6), accept("0")})),
                                       drop("."), field("fractional_part", plainDigits())})));
  return concat({decimal, optional(space()), nameToken(stringMap(plurals))});
}

// "4,5,6": three or more numbers in a list.
Fst numberLists() {
  const Fst number = cardinalToken(unionOf({wholeDigits(1, 3), accept("0")}));
  const Fst comma = nameToken(accept(","));
  return concat({number, comma, number, plus(concat({comma, number}))});
}

Fst regnalNames(bool dotted);

std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  std::vector<ExtraTokens> tokens = telephones();
  for (auto& more : ordinalsInContext()) tokens.push_back(std::move(more));
  for (auto& more : yearsInContext(language)) tokens.push_back(std::move(more));
  for (auto& more : moreTimes(language)) tokens.push_back(std::move(more));
  for (auto& more : mixedNumbers(readings)) tokens.push_back(std::move(more));
  const auto undotted = [](const std::function<std::string(int)>& day) { return shortDates(day, false); };
  // The last dot of "3.10." at the end of a sentence is the sentence's.
  const auto dotted = [](const std::function<std::string(int)>& day) { return shortDates(day, true); };
  const std::vector<ExtraTokens> rest{
      {rangeTokens(readings, {"-", "–", "—"}, "bis"), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(kAbbreviations), 0.9f},
      // "auf X" names the service, not a tenth: the letter stays.
      {concat({nameToken(acceptAny({"auf", "Auf"})), space(), nameToken(accept("X"))}), 0.9f},
      {wordTokens(decades()), 0.9f},
      {datesAfterArticles(language, undotted), 0.7f},
      {datesAfterArticles(language, dotted), 0.7f, true},
      {datesAfterArticles(
           language, [](const std::function<std::string(int)>& day) { return shortDates(day, false, true); }),
       0.75f},
      {datesAfterAbOrSeit(), 0.7f},
      {inchesBeforeScreens(), 0.8f},
      {tokenOf(shortDates(language.day, false)), 0.7f},
      {tokenOf(shortDates(language.day, true)), 0.7f, true},
      {regnalNames(false), 0.9f},
      {regnalNames(true), 0.9f, true},
      // The dot is the numeral's when a mark follows: "Benedikt XVI., später".
      {concat({regnalNames(true), nameToken(anyByteOf(",;:!?)"))}), 0.9f},
      {scaledAmounts(language), 0.8f},
      {moreAmounts(readings), 0.85f},
      {largeFractions(), 0.95f},
      {quotients(), 0.95f},
      // Costlier than the electronic class, which reads "www." and e-mail addresses.
      {bareDomains(), 5.0f},
      {handles(), 0.85f},
      {numberCompounds(), 0.9f},
      {perUnit(language), 0.9f},
      // "6 ft 2 in": after feet, "in" is the inches.
      {nameToken(concat({spoken(2, kAttributive), cross(" ft ", " Fuß "), spoken(2, kAttributive),
                         cross(" in", " Zoll")})),
       0.8f},
      {imperialDecimals(), 0.85f},
      // "5'11\"": feet and inches by their marks.
      {nameToken(concat({spoken(2, kAttributive), unionOf({cross("'", " Fuß "), cross("′", " Fuß ")}),
                         spoken(2, kAttributive), unionOf({cross("\"", " Zoll"), cross("″", " Zoll")})})),
       0.8f},
      {numberLists(), 0.9f},
      // Dearer than an ordinal after an article: "am 5. Dann" is the fifth.
      {cardinalBeforeSentence(), 0.85f},
  };
  tokens.insert(tokens.end(), rest.begin(), rest.end());
  return tokens;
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
  // "3." and the written case endings: "3te", "7tem", "20ster". The ending is kept.
  l.ordinals = {{"", ".", &kOrdinal, 12}};
  for (const auto& [ending, reading] :
       std::vector<std::pair<std::string, const NumberSystem*>>{{"te", &kOrdinal},
                                                                {"ter", &kOrdinalR},
                                                                {"ten", &kOrdinalN},
                                                                {"tes", &kOrdinalS},
                                                                {"tem", &kOrdinalM}}) {
    l.ordinals.push_back({"", ending, reading, kDeclinedDigits});
    l.ordinals.push_back({"", "s" + ending, reading, kDeclinedDigits});
  }
  l.ordinalDotNotFinal = true;

  l.denominator = denominatorOf;
  l.fractionOne = "ein";
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  l.months = kMonths;
  l.writtenMonths = writtenMonths();
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {".", "."}, ""},
                   {{P::day, P::monthName, P::year}, {". ", " "}, ""},
                   {{P::day, P::monthName}, {". "}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::year, P::monthNumber}, {"-"}, ""}};
  l.day = [](int d) { return ordinal(d) + "r"; };
  l.year = year;
  l.dateOrder = {{"day", "", "", true}, {"month", "", ""}, {"year", "", "", true}};

  l.hour = [](int h) { return h == 1 ? std::string("ein") : cardinal(h); };
  l.minute = [](int m) { return m == 0 ? std::string() : cardinal(m); };
  l.timeEnds = {"Uhr"};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "Uhr ", ""}};

  l.currencies = currencies();
  l.units = units(l.currencies);
  // "1,5 kg" is "eins Komma fünf Kilogramm": the whole part of a decimal is not attributive.
  l.unitDecimalsAsCardinal = true;
  l.symbols = {{"@", "ät"},           {".", "Punkt"},       {"-", "Strich"}, {"_", "Unterstrich"},
               {"/", "Schrägstrich"}, {":", "Doppelpunkt"}, {"+", "plus"},   {"ext", "Durchwahl"},
               {"?", "Fragezeichen"}, {"=", "gleich"},      {"&", "und"},    {"#", "Raute"},
               {"%", "Prozent"},      {"~", "Tilde"}};
  l.at = "ät";
  l.marks = {"„", "“", "”", "‚", "‘", "’", "«", "»", "…"};
  l.extras = extras;
  return l;
}

}  // namespace

const Language& german() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
