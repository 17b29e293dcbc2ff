// Spanish: "un"/"una" and "veintiún" before nouns, "mil millones" for a thousand millions,
// feminine hundreds ("doscientas libras"), day-first dates with "de".
#include <array>

#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

// How a number ending in one is read: alone ("uno"), before a masculine noun ("un"), before a
// feminine one ("una", also "doscientas").
enum class Form { alone, masculine, feminine };

const std::vector<std::string> kBelowThirty{
    "cero",         "uno",         "dos",        "tres",        "cuatro",     "cinco",
    "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
    "doce",         "trece",       "catorce",    "quince",      "dieciséis",  "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",     "veintiuno",   "veintidós",  "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
const std::vector<std::string> kTens{"",          "",        "",        "treinta", "cuarenta",
                                     "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
const std::vector<std::string> kHundreds{
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};

std::string one(Form form) { return form == Form::alone ? "uno" : form == Form::masculine ? "un" : "una"; }

std::string belowHundred(int n, Form form) {
  if (n == 1) return one(form);
  if (n == 21) return form == Form::alone ? "veintiuno" : form == Form::masculine ? "veintiún" : "veintiuna";
  if (n < 30) return kBelowThirty[n];
  return kTens[n / 10] + (n % 10 ? " y " + belowHundred(n % 10, form) : "");
}

std::string belowThousand(int n, Form form) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  if (n == 100) return "cien";
  std::string words;
  if (hundreds) {
    words = kHundreds[hundreds];
    if (form == Form::feminine && hundreds > 1) words.replace(words.size() - 2, 2, "as");
  }
  if (rest) words += (hundreds ? " " : "") + belowHundred(rest, form);
  return words;
}

// Before "mil" and "millones" a number ending in one is always "un" (or "una" in the
// feminine: "veintiuna mil personas").
Form beforeScale(Form form) { return form == Form::feminine ? Form::feminine : Form::masculine; }

std::string group(const GroupPlace& place, Form form) {
  const int v = place.value;
  const std::string gap = place.leading() ? "" : " ";
  switch (place.scale) {
    case 0:
      return gap + belowThousand(v, form);
    case 1:
      return gap + (v == 1 ? std::string("mil") : belowThousand(v, beforeScale(form)) + " mil");
    case 2:
      if (place.top == 3) return gap + belowThousand(v, Form::masculine) + " millones";
      return v == 1 ? std::string("un millón") : belowThousand(v, Form::masculine) + " millones";
    default:
      return (v == 1 ? std::string("mil") : belowThousand(v, Form::masculine) + " mil") +
             (place.nonzeroAt(2) ? "" : " millones");
  }
}

const NumberSystem kCardinal{{3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::alone); }, "cero"};
const NumberSystem kMasculine{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::masculine); }, "cero"};
const NumberSystem kFeminine{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::feminine); }, "cero"};

std::string ordinalWords(int n, bool feminine) {
  static const std::vector<std::string> units{"",       "primero", "segundo", "tercero", "cuarto",
                                              "quinto", "sexto",   "séptimo", "octavo",  "noveno"};
  static const std::vector<std::string> teens{"décimo",       "undécimo",     "duodécimo",   "decimotercero",
                                              "decimocuarto", "decimoquinto", "decimosexto", "decimoséptimo",
                                              "decimoctavo",  "decimonoveno"};
  static const std::vector<std::string> tens{"",
                                             "",
                                             "vigésimo",
                                             "trigésimo",
                                             "cuadragésimo",
                                             "quincuagésimo",
                                             "sexagésimo",
                                             "septuagésimo",
                                             "octogésimo",
                                             "nonagésimo"};
  static const std::vector<std::string> hundreds{"",
                                                 "centésimo",
                                                 "ducentésimo",
                                                 "tricentésimo",
                                                 "cuadringentésimo",
                                                 "quingentésimo",
                                                 "sexcentésimo",
                                                 "septingentésimo",
                                                 "octingentésimo",
                                                 "noningentésimo"};
  std::vector<std::string> words;
  if (n / 100) words.push_back(hundreds[n / 100]);
  const int rest = n % 100;
  if (rest >= 10 && rest < 20) {
    words.push_back(teens[rest - 10]);
  } else {
    if (rest / 10) words.push_back(tens[rest / 10]);
    if (rest % 10) words.push_back(units[rest % 10]);
  }
  std::string out;
  for (auto word : words) {
    if (feminine) word.back() = 'a';
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

const NumberSystem kOrdinal{{3}, [](const GroupPlace& p) { return ordinalWords(p.value, false); }, ""};
const NumberSystem kOrdinalFeminine{{3}, [](const GroupPlace& p) { return ordinalWords(p.value, true); }, ""};
// "1.er piso": the short masculine form before a noun.
const NumberSystem kOrdinalShort{
    {3},
    [](const GroupPlace& p) {
      std::string words = ordinalWords(p.value, false);
      for (const char* full : {"primero", "tercero"}) {
        const std::string f(full);
        if (words.size() >= f.size() && words.compare(words.size() - f.size(), f.size(), f) == 0) {
          words.pop_back();
        }
      }
      return words;
    },
    ""};

std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }

// Denominators from eleven on: the cardinal in one word without its accent, "-avo" after it
// ("onceavo", "dieciseisavo", "treintavo", "treintaidosavo", "veintiunavo").
std::string partitive(int d) {
  std::string word = cardinal(d);
  for (const auto& [accented, plain] : Pairs{{"é", "e"}, {"ó", "o"}, {" y ", "i"}}) {
    for (auto at = word.find(accented); at != std::string::npos; at = word.find(accented))
      word.replace(at, accented.size(), plain);
  }
  if (word.size() >= 3 && word.compare(word.size() - 3, 3, "uno") == 0) word.pop_back();
  if (word.back() == 'a') word.pop_back();
  return word + "avo";
}

const std::vector<std::string> kRomanWords{"CD",  "DC",  "CC", "CM",  "MD",  "DM",  "MC",
                                           "CV",  "CI",  "DI", "LI",  "MI",  "MIX", "MIL",
                                           "DIV", "CIV", "XL", "XXL", "XXX", "MM",  "MMM"};

const Pairs kAbbreviations{{"Sr.", "señor"},
                           {"Sra.", "señora"},
                           {"Srta.", "señorita"},
                           {"Dr.", "doctor"},
                           {"Dra.", "doctora"},
                           {"D.", "don"},
                           {"Dña.", "doña"},
                           {"Ud.", "usted"},
                           {"Uds.", "ustedes"},
                           {"etc.", "etcétera"},
                           {"p. ej.", "por ejemplo"},
                           {"aprox.", "aproximadamente"},
                           {"núm.", "número"},
                           {"n.º", "número"},
                           {"Avda.", "avenida"},
                           {"Av.", "avenida"},
                           {"c/", "calle"},
                           {"EE. UU.", "Estados Unidos"},
                           {"EE.UU.", "Estados Unidos"},
                           {"tel.", "teléfono"},
                           {"a. C.", "antes de Cristo"},
                           {"d. C.", "después de Cristo"}};

std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  // 912 345 678, 612 34 56 78, 912345678: nine digits from 6 to 9, read one by one.
  const Fst first = digitNames(language.digits, " ", 1, 1);
  const Fst lead = compose(anyByteOf("6789"), first);
  const auto run = [&](int n) { return digitNames(language.digits, " ", n, n); };
  const Fst gap = concat({drop(" "), insert(" ")});
  const Fst telephone = concat({lead, insert(" "),
                                unionOf({concat({run(2), gap, run(3), gap, run(3)}),
                                         concat({run(2), gap, run(2), gap, run(2), gap, run(2)}), run(8)})});
  // After a name, Roman numerals up to ten are ordinals: "Felipe VI", "Juan Pablo II".
  Pairs kings;
  for (int n = 1; n <= 10; ++n) kings.emplace_back(romanOf(n), ordinalWords(n, false));
  const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string small = "abcdefghijklmnopqrstuvwxyz";
  const Fst accented = acceptAny({"á", "é", "í", "ó", "ú", "ñ", "ü"});
  const Fst name = concat({unionOf({anyByteOf(capitals), acceptAny({"Á", "É", "Í", "Ó", "Ú", "Ñ"})}),
                           plus(unionOf({anyByteOf(small), accented}))});
  const Fst nameAndNumber = concat({nameToken(name), drop(" "), wordTokens(kings)});
  // A queen's number agrees with her: "Isabel II" is "Isabel segunda".
  Pairs queens;
  for (int n = 1; n <= 10; ++n) queens.emplace_back(romanOf(n), ordinalWords(n, true));
  const Fst queenAndNumber =
      concat({nameToken(acceptAny({"Isabel", "Juana", "María", "Margarita", "Cristina", "Catalina", "Leonor",
                                   "Urraca", "Berenguela", "Blanca", "Ana"})),
              drop(" "), wordTokens(queens)});
  return {
      {nameToken(telephone), 0.8f},
      {nameAndNumber, 1.0f},
      {queenAndNumber, 0.99f},
      {rangeTokens(readings, {"-", "–", "—"}, "a"), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(kAbbreviations), 0.9f},
  };
}

Language build() {
  Language l;
  l.code = "es";
  l.cardinal = kCardinal;
  l.minus = "menos";
  l.decimalSeparator = ",";
  l.groupSeparator = ".";
  l.moreGroupSeparators = {" ", "\u00A0", "\u202F"};
  l.point = "coma";
  l.digits.assign(kBelowThirty.begin(), kBelowThirty.begin() + 10);
  l.ordinals = {{"", "º", &kOrdinal, 3},         {"", ".º", &kOrdinal, 3},
                {"", "ª", &kOrdinalFeminine, 3}, {"", ".ª", &kOrdinalFeminine, 3},
                {"", ".er", &kOrdinalShort, 3},  {"", "er", &kOrdinalShort, 3}};

  l.denominator = [](int d, bool plural) {
    static const std::vector<std::string> named{"",      "",        "medio",  "tercio", "cuarto", "quinto",
                                                "sexto", "séptimo", "octavo", "noveno", "décimo"};
    std::string word;
    if (d <= 10) {
      word = named[d];
    } else if (d == 100) {
      word = "centésimo";
    } else {
      word = partitive(d);
    }
    return word + (plural ? "s" : "");
  };
  l.fractionOne = "un";
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  l.months = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
              "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  for (const auto& m : l.months) {
    l.writtenMonths.emplace_back(m, m);
    std::string capital = m;
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    l.writtenMonths.emplace_back(capital, m);
  }
  using P = DatePart;
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthNumber, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthName, P::year}, {" de ", " de "}, ""},
                   {{P::day, P::monthName}, {" de "}, ""}};
  l.day = [](int d) { return d == 1 ? std::string("primero") : cardinal(d); };
  l.year = cardinal;
  l.dateOrder = {{"day", "", ""}, {"month", "de ", ""}, {"year", "de ", "", true}};

  // "la una", "las veintiuna": hours are feminine.
  l.hour = [](int h) { return spell(kFeminine, static_cast<unsigned long long>(h)); };
  l.minute = [](int m) { return "y " + cardinal(m); };
  l.fullHour = "en punto";
  l.timeSuffixes = {
      {"a. m.", "de la mañana"}, {"p. m.", "de la tarde"}, {"a.m.", "de la mañana"}, {"p.m.", "de la tarde"}};
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}, {"suffix", "", "", true}};

  l.currencies = {{"€", false, "euro", "euros", "céntimo", "céntimos", &kMasculine},
                  {"€", true, "euro", "euros", "céntimo", "céntimos", &kMasculine},
                  {"$", true, "dólar", "dólares", "centavo", "centavos", &kMasculine},
                  {"£", true, "libra", "libras", "penique", "peniques", &kFeminine},
                  {"£", false, "libra", "libras", "penique", "peniques", &kFeminine},
                  {"$", false, "dólar", "dólares", "centavo", "centavos", &kMasculine}};
  for (const auto& [codes, major, majorPlural, minor, minorPlural] : std::vector<std::array<std::string, 5>>{
           {"EUR eur", "euro", "euros", "céntimo", "céntimos"},
           {"USD usd", "dólar", "dólares", "centavo", "centavos"},
           {"MXN mxn", "peso mexicano", "pesos mexicanos", "centavo", "centavos"},
           {"CHF chf", "franco suizo", "francos suizos", "céntimo", "céntimos"}}) {
    for (const std::string& code : {codes.substr(0, 3), codes.substr(4)}) {
      l.currencies.push_back({code, false, major, majorPlural, minor, minorPlural, &kMasculine});
      l.currencies.push_back({code, true, major, majorPlural, minor, minorPlural, &kMasculine});
    }
  }
  l.units = {{"kg", "kilogramo", "kilogramos", &kMasculine},
             {"g", "gramo", "gramos", &kMasculine},
             {"km", "kilómetro", "kilómetros", &kMasculine},
             {"m", "metro", "metros", &kMasculine},
             {"cm", "centímetro", "centímetros", &kMasculine},
             {"mm", "milímetro", "milímetros", &kMasculine},
             {"l", "litro", "litros", &kMasculine},
             {"ml", "mililitro", "mililitros", &kMasculine},
             {"%", "por ciento", "por ciento", &kCardinal},
             {"h", "hora", "horas", &kFeminine},
             {"km/h", "kilómetro por hora", "kilómetros por hora", &kMasculine},
             {"°C", "grado Celsius", "grados Celsius", &kMasculine},
             {"°", "grado", "grados", &kMasculine},
             {"min", "minuto", "minutos", &kMasculine},
             {"s", "segundo", "segundos", &kMasculine},
             {"t", "tonelada", "toneladas", &kFeminine},
             {"m²", "metro cuadrado", "metros cuadrados", &kMasculine},
             {"km²", "kilómetro cuadrado", "kilómetros cuadrados", &kMasculine},
             {"m³", "metro cúbico", "metros cúbicos", &kMasculine},
             {"kW", "kilovatio", "kilovatios", &kMasculine},
             {"GB", "gigabyte", "gigabytes", &kMasculine},
             {"MB", "megabyte", "megabytes", &kMasculine}};
  l.symbols = {{"@", "arroba"}, {".", "punto"},      {"-", "guion"}, {"_", "guion bajo"},
               {"/", "barra"},  {":", "dos puntos"}, {"+", "más"},   {"ext", "extensión"}};
  l.at = "arroba";
  l.marks = {"¿", "¡", "«", "»", "“", "”", "…"};
  l.extras = extras;
  return l;
}

}  // namespace

const Language& spanish() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
