// Spanish: "un"/"una" and "veintiún" before nouns, "mil millones" for a thousand millions,
// feminine hundreds ("doscientas libras"), day-first dates with "de". The number words are in
// SpanishNumbers, the readings the shared classes leave in the Spanish token builders.
#include <cctype>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Languages.hpp"
#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"

namespace grammars {

namespace {

using es::Form;
using es::Gender;

// Expects zero or more: a negative value would turn into a huge unsigned one in the cast.
std::string cardinal(int n) { return es::cardinalWords(static_cast<unsigned long long>(n)); }

// Changes the first byte only, and only if it is an ASCII small letter. "sr." becomes "Sr.", and
// "ee. uu." becomes "Ee. uu."; a word starting with an accented letter comes back as it was.
std::string capitalized(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// Capitals for ASCII letters and for the accented letters listed below. Other characters, such as
// "º" and "ª", stay as they are, so "n.º" becomes "N.º".
std::string upper(std::string word) {
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The accented letters take two bytes in UTF-8, both outside the ASCII range, so the byte loop
  // above leaves them untouched and they are replaced here as strings. "pág." is "PáG." after the
  // first loop and "PÁG." after this one.
  for (const auto& [small, capital] :
       Pairs{{"á", "Á"}, {"é", "É"}, {"í", "Í"}, {"ó", "Ó"}, {"ú", "Ú"}, {"ñ", "Ñ"}}) {
    // The search restarts at the front after each replacement. It ends because no capital contains
    // its small letter, so every round leaves one match fewer.
    for (auto at = word.find(small); at != std::string::npos; at = word.find(small))
      word.replace(at, small.size(), capital);
  }
  return word;
}

// Numerals that are words or acronyms, and single letters ("rayos X", "C. Pérez"): a single
// letter is a numeral only after a name or "siglo".
const std::vector<std::string> kRomanWords{"CD",  "DC", "CC",  "CM",  "MD",  "DM",  "MC",  "CV", "CI",
                                           "DI",  "LI", "MI",  "MIX", "MIL", "DIV", "CIV", "XL", "XXL",
                                           "XXX", "MM", "MMM", "V",   "X",   "L",   "C",   "D",  "M"};

// Titles, street words, doubled plurals and eras, written in small letters: each is read with
// a capital first letter too (and the doubled plurals in capitals).
const Pairs kAbbreviations{{"sr.", "señor"},
                           {"sra.", "señora"},
                           {"srta.", "señorita"},
                           {"sres.", "señores"},
                           {"sras.", "señoras"},
                           {"dr.", "doctor"},
                           {"dra.", "doctora"},
                           {"dres.", "doctores"},
                           {"d.", "don"},
                           {"da.", "doña"},
                           {"dña.", "doña"},
                           {"dª", "doña"},
                           {"ud.", "usted"},
                           {"uds.", "ustedes"},
                           {"vd.", "usted"},
                           {"vds.", "ustedes"},
                           {"lic.", "licenciado"},
                           {"lcdo.", "licenciado"},
                           {"lcda.", "licenciada"},
                           {"ing.", "ingeniero"},
                           {"arq.", "arquitecto"},
                           {"prof.", "profesor"},
                           {"profa.", "profesora"},
                           {"excmo.", "excelentísimo"},
                           {"excma.", "excelentísima"},
                           {"ilmo.", "ilustrísimo"},
                           {"ilma.", "ilustrísima"},
                           {"mons.", "monseñor"},
                           {"sto.", "santo"},
                           {"sta.", "santa"},
                           {"gral.", "general"},
                           {"cnel.", "coronel"},
                           {"tte.", "teniente"},
                           {"sgto.", "sargento"},
                           {"pdte.", "presidente"},
                           {"pdta.", "presidenta"},
                           {"av.", "avenida"},
                           {"avda.", "avenida"},
                           {"c/", "calle"},
                           {"c.", "calle"},
                           {"cl.", "calle"},
                           {"pl.", "plaza"},
                           {"pza.", "plaza"},
                           {"esq.", "esquina"},
                           {"ctra.", "carretera"},
                           {"c.º", "camino"},
                           {"cº", "camino"},
                           {"cno.", "camino"},
                           {"c.º b.", "camino bajo"},
                           {"b.º", "barrio"},
                           {"bº", "barrio"},
                           {"trav.", "travesía"},
                           {"pje.", "pasaje"},
                           {"glta.", "glorieta"},
                           {"rda.", "ronda"},
                           {"ptal.", "portal"},
                           {"esc.", "escalera"},
                           {"bj.", "bajo"},
                           {"entlo.", "entresuelo"},
                           {"pral.", "principal"},
                           {"izda.", "izquierda"},
                           {"p.º", "paseo"},
                           {"pº", "paseo"},
                           {"urb.", "urbanización"},
                           {"col.", "colonia"},
                           {"blvd.", "bulevar"},
                           {"dpto.", "departamento"},
                           {"apto.", "apartamento"},
                           {"s/n", "sin número"},
                           {"núm.", "número"},
                           {"n.º", "número"},
                           {"nº", "número"},
                           {"tel.", "teléfono"},
                           {"telf.", "teléfono"},
                           {"etc.", "etcétera"},
                           {"p. ej.", "por ejemplo"},
                           {"aprox.", "aproximadamente"},
                           {"pág.", "página"},
                           {"págs.", "páginas"},
                           {"art.", "artículo"},
                           {"vol.", "volumen"},
                           {"máx.", "máximo"},
                           {"mín.", "mínimo"},
                           {"izq.", "izquierda"},
                           {"dcha.", "derecha"},
                           {"atte.", "atentamente"},
                           {"cía.", "compañía"},
                           {"s. a.", "sociedad anónima"},
                           {"s.a.", "sociedad anónima"},
                           {"s. l.", "sociedad limitada"},
                           {"s.l.", "sociedad limitada"},
                           {"ee. uu.", "Estados Unidos"},
                           {"ee.uu.", "Estados Unidos"},
                           {"ff. aa.", "fuerzas armadas"},
                           {"ff.aa.", "fuerzas armadas"},
                           {"rr. hh.", "recursos humanos"},
                           {"rr.hh.", "recursos humanos"},
                           {"cc. oo.", "Comisiones Obreras"},
                           {"cc. aa.", "comunidades autónomas"},
                           {"jj. oo.", "juegos olímpicos"},
                           {"jj.oo.", "juegos olímpicos"},
                           {"ss. mm.", "sus majestades"},
                           {"aa. vv.", "autores varios"},
                           {"ff. cc.", "ferrocarriles"},
                           {"dd. hh.", "derechos humanos"},
                           {"a. c.", "antes de Cristo"},
                           {"a.c.", "antes de Cristo"},
                           {"a. de c.", "antes de Cristo"},
                           {"d. c.", "después de Cristo"},
                           {"d.c.", "después de Cristo"},
                           {"d. de c.", "después de Cristo"},
                           {"a. e. c.", "antes de la era común"},
                           {"a.e.c.", "antes de la era común"},
                           {"e. c.", "era común"},
                           {"e.c.", "era común"},
                           {"a. n. e.", "antes de nuestra era"},
                           {"a.n.e.", "antes de nuestra era"},
                           {"d. n. e.", "de nuestra era"},
                           {"d.n.e.", "de nuestra era"}};

// "c." and "d." are as often a letter with a sentence's dot ("3° c.", "C. Pérez"): they are read
// in small letters only and cost more than a unit they could end.
bool risky(const std::string& written) { return written == "c." || written == "d."; }

// Every abbreviation as written, with a capital first letter, and in capitals; eras with a
// capital C too ("a. C.").
Pairs abbreviations() {
  Pairs all;
  for (const auto& [written, spoken] : kAbbreviations) {
    // These two are listed by `extras` instead, with a higher cost and without the generated
    // capital forms.
    if (risky(written)) continue;
    all.emplace_back(written, spoken);
    // For an abbreviation with a single letter the two capital forms coincide: "c/" adds "C/"
    // twice, with the same words both times.
    all.emplace_back(capitalized(written), spoken);
    all.emplace_back(upper(written), spoken);
    const auto c = written.rfind("c.");
    // The form must end in "c." and have something before it. In "a. c." the last "c." is at 3 and
    // 3 + 2 is the length 5, so "a. C." is added. "cc. aa." fails, because its "c." at 1 is not at
    // the end.
    if (c != std::string::npos && c > 0 && c + 2 == written.size()) {
      std::string era = written;
      era[c] = 'C';
      all.emplace_back(era, spoken);
    }
  }
  return all;
}

// 912 345 678, 612 34 56 78, 91 123 45 67, 91 234 5678, 912345678: nine digits from 6 to 9;
// the ten digits of the Americas, 555 123 4567 and 55 1234 5678; and a trunk code with its
// zero, "011 4123-4567", "0341 456 7890". Read one by one; no grouping of a number is written so.
Fst telephone(const Language& language) {
  // The first digit is cut out of the nine-digit form so that it can be limited to 6 to 9. The
  // composition checks the digit first and then names it.
  const Fst lead = compose(anyByteOf("6789"), digitNames(language.digits, " ", 1, 1));
  const auto run = [&](int n) { return digitNames(language.digits, " ", n, n); };
  // The space must be written here. It is dropped and put back so that the last digit name of one
  // run and the first of the next stay apart.
  const Fst gap = concat({drop(" "), insert(" ")});
  // With the lead digit, every layout adds up to nine: 1+2+3+3, 1+2+2+2+2, 1+1+3+2+2, 1+1+3+4 and
  // 1+8. Keep that sum when adding a layout. The inserted space separates the lead from the rest,
  // since the two are named by different pieces.
  const Fst nine = concat({lead, insert(" "),
                           unionOf({concat({run(2), gap, run(3), gap, run(3)}),
                                    concat({run(2), gap, run(2), gap, run(2), gap, run(2)}),
                                    concat({run(1), gap, run(3), gap, run(2), gap, run(2)}),
                                    concat({run(1), gap, run(3), gap, run(4)}), run(8)})});
  // Ten digits, as 3+3+4 or 2+4+4. The first digit is not limited here, so the spaces are what
  // marks these as telephones: ten digits in one piece are not accepted.
  const Fst ten =
      unionOf({concat({run(3), gap, run(3), gap, run(4)}), concat({run(2), gap, run(4), gap, run(4)})});
  // The left side of the composition checks the code, a zero, a digit from 1 to 9 and up to two
  // more, and the right side names it, so the lengths 2 to 4 must agree on both sides. "011
  // 4123-4567" splits into "011", "4123" and "4567". A dash before the last four is replaced by a
  // space and is not spoken.
  const Fst trunk =
      concat({compose(concat({accept("0"), anyByteOf("123456789"), repeat(digit(), 0, 2)}),
                      digitNames(language.digits, " ", 2, 4)),
              gap, unionOf({run(3), run(4)}), unionOf({drop("-"), drop(" ")}), insert(" "), run(4)});
  return nameToken(unionOf({nine, ten, trunk}));
}

// "91.234.56.78", "612.34.56.78": nine digits grouped by dots in pairs at the end, which no
// thousands grouping writes, read as a telephone before an address does.
Fst dottedTelephone(const Language& language) {
  const Fst lead = compose(anyByteOf("6789"), digitNames(language.digits, " ", 1, 1));
  const auto run = [&](int n) { return digitNames(language.digits, " ", n, n); };
  const Fst dot = cross(".", " ");
  return nameToken(
      concat({lead, insert(" "), unionOf({concat({run(1), dot, run(3)}), concat({run(2), dot, run(2)})}), dot,
              run(2), dot, run(2)}));
}

// After a capitalized name, Roman numerals up to ten are ordinals: "Felipe VI", "Juan Pablo
// II"; a queen's number agrees with her: "Isabel II" is "Isabel segunda". An article or
// another small word with a capital starts a sentence and names no one ("La V", "En II").
std::vector<ExtraTokens> regnalNumbers() {
  Pairs kings, queens;
  // Both tables have the same keys, "I" to "X", and differ in the gender of the words. A numeral
  // above ten is not matched here.
  for (int n = 1; n <= 10; ++n) {
    kings.emplace_back(romanOf(n), es::ordinalWords(n, Gender::masculine));
    queens.emplace_back(romanOf(n), es::ordinalWords(n, Gender::feminine));
  }
  const Fst accented = acceptAny({"á", "é", "í", "ó", "ú", "ñ", "ü"});
  // A name is one capital and at least one small letter, so initials and words in capitals do not
  // qualify. Only the word right before the numeral is looked at: in "Juan Pablo II" the token is
  // "Pablo II", and "Juan" is a word of its own. The words in the list are taken out of the
  // pattern.
  const Fst name = without(
      concat({unionOf({anyByteOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), acceptAny({"Á", "É", "Í", "Ó", "Ú", "Ñ"})}),
              plus(unionOf({anyByteOf("abcdefghijklmnopqrstuvwxyz"), accented}))}),
      {"El", "La",  "Los", "Las",  "Lo",   "Un",   "Una",   "Unos",  "Unas",   "Al",    "Del", "De",
       "En", "Con", "Por", "Para", "Sin",  "Tras", "Desde", "Hasta", "Entre",  "Según", "Su",  "Sus",
       "Mi", "Mis", "Tu",  "Tus",  "Es",   "Son",  "Fue",   "Era",   "Ya",     "No",    "Sí",  "Se",
       "Le", "Les", "Que", "Este", "Esta", "Ese",  "Esa",   "Aquel", "Aquella"});
  const Fst queenNames = acceptAny({"Isabel", "Juana", "María", "Margarita", "Cristina", "Catalina", "Leonor",
                                    "Urraca", "Berenguela", "Blanca", "Ana"});
  // A queen's name fits the general pattern too, so "Isabel II" matches both entries. The cost of
  // 0.99 against 1.0 makes the feminine reading win; with equal costs the gender would be
  // undecided.
  return {{concat({nameToken(name), drop(" "), wordTokens(kings)}), 1.0f},
          {concat({nameToken(queenNames), drop(" "), wordTokens(queens)}), 0.99f}};
}

// "abr. 22" -> "veintidós de abril": a month before its day without a year only when
// abbreviated, since "en junio 20 alumnos" is no date; also without the dot ("ago 3"), but for
// "mar", "may" and "set", which are words ("el set 3"). After its day the bare abbreviation is
// a date too ("24 dic"), with the same words left.
std::vector<ExtraTokens> abbreviatedMonthDates(const Language& language) {
  // Works on copies of the language, because dateBlock takes its month forms and layouts from the
  // Language it is given. The shared language keeps its own tables.
  Language abbreviated = language;
  abbreviated.writtenMonths.clear();
  Language bare = abbreviated;
  for (const auto& [form, month] : language.writtenMonths) {
    // A final dot is what tells an abbreviation from a full month name in this table, so forms
    // like "abril" are passed over. The capital variants, "Abr." and "ABR.", come through as well.
    if (form.back() != '.') continue;
    abbreviated.writtenMonths.emplace_back(form, month);
    const std::string undotted = form.substr(0, form.size() - 1);
    // Lower case is used for the comparison only, so that "Mar" and "MAR" are held back like
    // "mar". The form stored below keeps its own case.
    std::string small = undotted;
    for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "ago." gives "ago." and "ago" for the month-first layout and "ago" for the day-first ones.
    // "mar." gives just "mar." for the month-first layout.
    if (small != "mar" && small != "may" && small != "set") {
      abbreviated.writtenMonths.emplace_back(undotted, month);
      bare.writtenMonths.emplace_back(undotted, month);
    }
  }
  abbreviated.dateLayouts = {{{DatePart::monthName, DatePart::day}, {" "}, ""}};
  // Day-first dates with a dotted abbreviation, "24 dic.", are covered by the layouts of the
  // language itself, so this copy holds only the undotted forms.
  bare.dateLayouts = {{{DatePart::day, DatePart::monthName, DatePart::year}, {" ", " "}, ""},
                      {{DatePart::day, DatePart::monthName}, {" "}, ""}};
  return {{tokenOf(dateBlock(abbreviated, language.day)), 0.8f},
          {tokenOf(dateBlock(bare, language.day)), 0.8f}};
}

// Plural ordinals: "los 1.os" are los primeros, "las 2.as" las segundas, every word in the plural.
Pairs pluralOrdinals() {
  const auto plural = [](std::string words) {
    std::string out;
    // Steps from word to word. When no space is left, `min` turns npos into the length, the last
    // word is taken, and `start` moves past the end and stops the loop. "vigésimo primero" becomes
    // "vigésimos" at the first step and "vigésimos primeros" at the second.
    for (std::size_t start = 0; start <= words.size();) {
      const std::size_t end = std::min(words.find(' ', start), words.size());
      out += (out.empty() ? "" : " ") + words.substr(start, end - start) + "s";
      start = end + 1;
    }
    return out;
  };
  Pairs pairs;
  // A plain table of written forms: six for each number, three per gender. For 2 these are "2.os",
  // "2os" and "2.ºs", then "2.as", "2as" and "2.ªs". From 100 on there is no entry.
  for (int n = 1; n <= 99; ++n) {
    const std::string digits = std::to_string(n);
    for (const char* suffix : {".os", "os", ".ºs"})
      pairs.emplace_back(digits + suffix, plural(es::ordinalWords(n, Gender::masculine)));
    for (const char* suffix : {".as", "as", ".ªs"})
      pairs.emplace_back(digits + suffix, plural(es::ordinalWords(n, Gender::feminine)));
  }
  return pairs;
}

// Gathers the tokens the shared classes do not provide, each with its cost. buildLanguage calls it
// through `Language::extras` and puts the results beside the shared classes, so these costs
// compete directly with the constants there and the lower one wins.
std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  // Some costs depend on others. A dotted telephone at 0.7 must stay below the 0.85 of electronic
  // text. "c." at 1.2 must lose to a unit: "3° c." costs 0.85 as a measure plus 1.0 for the dot,
  // 1.85 in all, against 0.85 + 1.2 = 2.05 for "3°" followed by "calle". At the 0.9 of the other
  // abbreviations the street would win.
  std::vector<ExtraTokens> tokens{
      {telephone(language), 0.8f},
      {dottedTelephone(language), 0.7f},
      {rangeTokens(readings, {"-", "–", "—"}, "a", {es::moneyBlock(readings)}), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {serialTokens(readings), 1.5f},
      {wordTokens(abbreviations()), 0.9f},
      {wordTokens(pluralOrdinals()), 0.9f},
      {wordTokens({{"c.", "calle"}, {"d.", "don"}, {"D.", "don"}}), 1.2f},
      es::moneyTokens(readings),
  };
  // `group` is a copy because the elements of an initializer list are const: without the copy the
  // tokens below could not be moved out.
  for (auto group : {regnalNumbers(), abbreviatedMonthDates(language), es::timeTokens(),
                     es::numberTokens(readings), es::romanTokens(), es::otherTokens(readings)}) {
    for (auto& t : group) tokens.push_back(std::move(t));
  }
  return tokens;
}

// Fills the month names, the written forms, the layouts and the spoken order.
// abbreviatedMonthDates later starts from writtenMonths and `day`, so changes here reach those
// dates too.
void addDates(Language& l) {
  l.months = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
              "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // Month names in any case, "setiembre", and the abbreviations with their dot.
  Pairs written;
  // Each pair is a written form and the full month name it stands for. The second half must be
  // spelled as in `months`, as "setiembre" shows: it is accepted in writing but leads to
  // "septiembre".
  for (const auto& m : l.months) written.emplace_back(m, m);
  written.emplace_back("setiembre", "septiembre");
  for (const auto& [abbreviation, month] : Pairs{{"ene.", "enero"},
                                                 {"feb.", "febrero"},
                                                 {"mar.", "marzo"},
                                                 {"abr.", "abril"},
                                                 {"may.", "mayo"},
                                                 {"jun.", "junio"},
                                                 {"jul.", "julio"},
                                                 {"ago.", "agosto"},
                                                 {"sep.", "septiembre"},
                                                 {"sept.", "septiembre"},
                                                 {"set.", "septiembre"},
                                                 {"oct.", "octubre"},
                                                 {"nov.", "noviembre"},
                                                 {"dic.", "diciembre"}}) {
    written.emplace_back(abbreviation, month);
  }
  // Three entries for each form: "mayo", "Mayo" and "MAYO", or "sept.", "Sept." and "SEPT.". Mixed
  // case such as "mAYO" is not read.
  for (const auto& [form, month] : written) {
    l.writtenMonths.emplace_back(form, month);
    l.writtenMonths.emplace_back(capitalized(form), month);
    l.writtenMonths.emplace_back(upper(form), month);
  }
  using P = DatePart;
  // Each layout lists its parts and the separators between them, one fewer than the parts. Numeric
  // dates put the day first, so "1/2/2020" is the first of February; the year comes first with
  // dashes only. A full month name followed by a day needs a year after it, since "junio 20" may
  // be followed by a noun.
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthNumber, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthNumber, P::year}, {".", "."}, ""},
                   {{P::year, P::monthNumber, P::day}, {"-", "-"}, ""},
                   {{P::day, P::monthName, P::year}, {" de ", " de "}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthName}, {" de "}, ""},
                   // "1 enero", "mayo 1, 2020": still read day first, with "de".
                   {{P::day, P::monthName}, {" "}, ""},
                   {{P::monthName, P::day, P::year}, {" ", ", "}, ""}};
  // "1.º de mayo", "1° de mayo", "1ro de mayo": the first is "primero" however it is written.
  l.writtenDays = {
      {"1º", "primero"}, {"1.º", "primero"}, {"1°", "primero"}, {"1ro", "primero"}, {"1ero", "primero"}};
  // Only the first of the month is an ordinal. abbreviatedMonthDates passes this same function on,
  // so "abr. 1" also gives "primero".
  l.day = [](int d) { return d == 1 ? std::string("primero") : cardinal(d); };
  l.year = cardinal;
  // The spoken order does not follow the layout: "mayo 1, 2020" and "1/5/2020" both come out as
  // "primero de mayo de dos mil veinte". The "de" comes from here, so it is spoken even when the
  // written form has a slash or a space.
  l.dateOrder = {{"day", "", ""}, {"month", "de ", ""}, {"year", "de ", "", true}};
}

void addTimes(Language& l) {
  // "la una", "las veintiuna": hours are feminine.
  l.hour = [](int h) { return es::cardinalWords(static_cast<unsigned long long>(h), Form::feminine); };
  // 15 and 30 have their own words, and other minutes follow "y" as a cardinal: 5 is "y cinco" and
  // 45 is "y cuarenta y cinco", counted from the hour already begun and not back from the next
  // one.
  l.minute = [](int m) {
    return m == 15 ? std::string("y cuarto") : m == 30 ? std::string("y media") : "y " + cardinal(m);
  };
  l.fullHour = "en punto";
  // Listed with and without the inner space because both are written. The words depend on the
  // suffix alone: "p. m." is "de la tarde" whatever the hour.
  l.timeSuffixes = {
      {"a. m.", "de la mañana"}, {"p. m.", "de la tarde"}, {"a.m.", "de la mañana"}, {"p.m.", "de la tarde"}};
  l.timeOrder = {{"hours", "", ""},
                 {"minutes", "", "", true},
                 {"seconds", "", "", true},
                 {"suffix", "", "", true},
                 {"zone", "", "", true}};
}

// Fills the unit table: symbol, singular, plural and the number system that agrees with the noun.
// Several symbols may share their words, but one symbol should not be given two sets of words,
// since nothing in the table would choose between them.
void addUnits(Language& l) {
  // The table stores these addresses, and measureClass groups units by address. Taking the
  // pointers once gives one group of masculine units and one of feminine ones, each sharing a
  // single copy of its number reading.
  const NumberSystem* m = &es::cardinalSystem(Form::masculine);
  const NumberSystem* f = &es::cardinalSystem(Form::feminine);
  // The noun that is counted decides the gender, not the last word: "mph" counts "millas" and is
  // feminine, "km/h" counts "kilómetros" and is masculine. Entries with no noun after the number,
  // "%" and the bare rates, use the form that stands alone. Case matters: "Mb" is a megabit and
  // "MB" a megabyte, "mW" a milliwatt and "MW" a megawatt.
  l.units = {{"kg", "kilogramo", "kilogramos", m},
             {"g", "gramo", "gramos", m},
             {"mg", "miligramo", "miligramos", m},
             {"µg", "microgramo", "microgramos", m},
             {"mcg", "microgramo", "microgramos", m},
             {"km", "kilómetro", "kilómetros", m},
             {"m", "metro", "metros", m},
             {"cm", "centímetro", "centímetros", m},
             {"mm", "milímetro", "milímetros", m},
             {"µm", "micrómetro", "micrómetros", m},
             {"nm", "nanómetro", "nanómetros", m},
             {"ft", "pie", "pies", m},
             {"pulg", "pulgada", "pulgadas", f},
             {"yd", "yarda", "yardas", f},
             {"mi", "milla", "millas", f},
             {"l", "litro", "litros", m},
             {"L", "litro", "litros", m},
             {"ml", "mililitro", "mililitros", m},
             {"cl", "centilitro", "centilitros", m},
             {"dl", "decilitro", "decilitros", m},
             {"cc", "centímetro cúbico", "centímetros cúbicos", m},
             {"gal", "galón", "galones", m},
             {"lb", "libra", "libras", f},
             {"lbs", "libra", "libras", f},
             {"oz", "onza", "onzas", f},
             {"%", "por ciento", "por ciento", &es::cardinalSystem(Form::alone)},
             // A rate of nothing named, glued to its number: "4,51/s".
             {"/s", "por segundo", "por segundo", &es::cardinalSystem(Form::alone)},
             {"/min", "por minuto", "por minuto", &es::cardinalSystem(Form::alone)},
             {"/h", "por hora", "por hora", &es::cardinalSystem(Form::alone)},
             {"/día", "por día", "por día", &es::cardinalSystem(Form::alone)},
             {"h", "hora", "horas", f},
             {"hs", "hora", "horas", f},
             {"km/h", "kilómetro por hora", "kilómetros por hora", m},
             {"kph", "kilómetro por hora", "kilómetros por hora", m},
             {"mph", "milla por hora", "millas por hora", f},
             {"m/s", "metro por segundo", "metros por segundo", m},
             {"km/s", "kilómetro por segundo", "kilómetros por segundo", m},
             {"l/s", "litro por segundo", "litros por segundo", m},
             {"m³/s", "metro cúbico por segundo", "metros cúbicos por segundo", m},
             {"kB/s", "kilobyte por segundo", "kilobytes por segundo", m},
             {"MB/s", "megabyte por segundo", "megabytes por segundo", m},
             {"GB/s", "gigabyte por segundo", "gigabytes por segundo", m},
             {"kbps", "kilobit por segundo", "kilobits por segundo", m},
             {"Mbps", "megabit por segundo", "megabits por segundo", m},
             {"Gbps", "gigabit por segundo", "gigabits por segundo", m},
             {"rpm", "revolución por minuto", "revoluciones por minuto", f},
             {"°C", "grado Celsius", "grados Celsius", m},
             {"ºC", "grado Celsius", "grados Celsius", m},
             {"° C", "grado Celsius", "grados Celsius", m},
             {"°c", "grado centígrado", "grados centígrados", m},
             {"° c", "grado centígrado", "grados centígrados", m},
             {"°F", "grado Fahrenheit", "grados Fahrenheit", m},
             {"° F", "grado Fahrenheit", "grados Fahrenheit", m},
             {"°f", "grado Fahrenheit", "grados Fahrenheit", m},
             {"° f", "grado Fahrenheit", "grados Fahrenheit", m},
             {"° K", "grado kelvin", "grados kelvin", m},
             {"° k", "grado kelvin", "grados kelvin", m},
             {"°", "grado", "grados", m},
             {"min", "minuto", "minutos", m},
             {"s", "segundo", "segundos", m},
             {"seg", "segundo", "segundos", m},
             {"seg.", "segundo", "segundos", m},
             {"segs", "segundo", "segundos", m},
             {"ms", "milisegundo", "milisegundos", m},
             {"t", "tonelada", "toneladas", f},
             {"m²", "metro cuadrado", "metros cuadrados", m},
             {"cm²", "centímetro cuadrado", "centímetros cuadrados", m},
             {"mm²", "milímetro cuadrado", "milímetros cuadrados", m},
             {"km²", "kilómetro cuadrado", "kilómetros cuadrados", m},
             {"m³", "metro cúbico", "metros cúbicos", m},
             {"cm³", "centímetro cúbico", "centímetros cúbicos", m},
             {"W", "vatio", "vatios", m},
             {"kW", "kilovatio", "kilovatios", m},
             {"kWh", "kilovatio hora", "kilovatios hora", m},
             {"V", "voltio", "voltios", m},
             {"mAh", "miliamperio hora", "miliamperios hora", m},
             {"Hz", "hercio", "hercios", m},
             {"kHz", "kilohercio", "kilohercios", m},
             {"MHz", "megahercio", "megahercios", m},
             {"GHz", "gigahercio", "gigahercios", m},
             {"dB", "decibelio", "decibelios", m},
             {"kcal", "kilocaloría", "kilocalorías", f},
             {"cal", "caloría", "calorías", f},
             {"kB", "kilobyte", "kilobytes", m},
             {"KB", "kilobyte", "kilobytes", m},
             {"MB", "megabyte", "megabytes", m},
             {"GB", "gigabyte", "gigabytes", m},
             {"TB", "terabyte", "terabytes", m},
             {"PB", "petabyte", "petabytes", m},
             {"KB/s", "kilobyte por segundo", "kilobytes por segundo", m},
             {"Kb", "kilobit", "kilobits", m},
             {"Mb", "megabit", "megabits", m},
             {"Gb", "gigabit", "gigabits", m},
             {"Tb", "terabit", "terabits", m},
             {"bps", "bit por segundo", "bits por segundo", m},
             // Plurals written as abbreviations, and other ways of writing the table's units.
             {"gr", "gramo", "gramos", m},
             {"grs", "gramo", "gramos", m},
             {"kgs", "kilogramo", "kilogramos", m},
             {"mts", "metro", "metros", m},
             {"cms", "centímetro", "centímetros", m},
             {"lts", "litro", "litros", m},
             {"hrs", "hora", "horas", f},
             {"mins", "minuto", "minutos", m},
             {"mL", "mililitro", "mililitros", m},
             {"dL", "decilitro", "decilitros", m},
             {"µl", "microlitro", "microlitros", m},
             {"µL", "microlitro", "microlitros", m},
             {"m2", "metro cuadrado", "metros cuadrados", m},
             {"cm2", "centímetro cuadrado", "centímetros cuadrados", m},
             {"km2", "kilómetro cuadrado", "kilómetros cuadrados", m},
             {"m3", "metro cúbico", "metros cúbicos", m},
             {"cm3", "centímetro cúbico", "centímetros cúbicos", m},
             {"mm³", "milímetro cúbico", "milímetros cúbicos", m},
             {"km³", "kilómetro cúbico", "kilómetros cúbicos", m},
             {"m/min", "metro por minuto", "metros por minuto", m},
             // Not "ha", "in", "CV" or "HP": after a number they are as often a verb or a word ("el 3
             // ha ganado", "envió 3 CV").
             {"kts", "nudo", "nudos", m},
             {"bar", "bar", "bares", m},
             {"Pa", "pascal", "pascales", m},
             {"hPa", "hectopascal", "hectopascales", m},
             {"kPa", "kilopascal", "kilopascales", m},
             {"MPa", "megapascal", "megapascales", m},
             {"mmHg", "milímetro de mercurio", "milímetros de mercurio", m},
             {"kJ", "kilojulio", "kilojulios", m},
             {"Nm", "newton metro", "newton metros", m},
             {"mA", "miliamperio", "miliamperios", m},
             {"Ω", "ohmio", "ohmios", m},
             {"kΩ", "kiloohmio", "kiloohmios", m},
             {"mW", "milivatio", "milivatios", m},
             {"MW", "megavatio", "megavatios", m},
             {"GW", "gigavatio", "gigavatios", m},
             {"TW", "teravatio", "teravatios", m},
             {"µs", "microsegundo", "microsegundos", m},
             {"ns", "nanosegundo", "nanosegundos", m},
             {"°K", "grado kelvin", "grados kelvin", m},
             {"ppm", "parte por millón", "partes por millón", f},
             {"fps", "fotograma por segundo", "fotogramas por segundo", m},
             {"dpi", "punto por pulgada", "puntos por pulgada", m},
             {"cv", "caballo de vapor", "caballos de vapor", m},
             {"hp", "caballo de fuerza", "caballos de fuerza", m}};
}

// Assembles the settings the shared grammars read. Nothing is compiled into a transducer here;
// buildLanguage does that later from the finished Language. The helpers called below fill separate
// fields, so their order among themselves does not matter.
Language build() {
  Language l;
  l.code = "es";
  // This is a copy, so its address differs from that of `es::cardinalSystem(Form::alone)`. Code
  // that groups readings by address, as measureClass does, treats the two as different systems.
  l.cardinal = es::cardinalSystem(Form::alone);
  l.minus = "menos";
  l.decimalSeparator = ",";
  l.groupSeparator = ".";
  // A plain space, a no-break space, a narrow no-break space and a thin space: "1 234 567" may be
  // written with any of them besides the dot.
  l.moreGroupSeparators = {" ", "\u00A0", "\u202F", "\u2009"};
  l.point = "coma";
  l.groupedDecimalsAsNumber = true;
  // Pushed in order, so that the word for a digit stands at the index of its value.
  for (int d = 0; d < 10; ++d) l.digits.push_back(cardinal(d));
  // The gender comes from the marker ("3.º", "3ª", "3ro", "3ra"), "1.er" and "23.ᵉʳ" are the
  // short masculine form.
  const NumberSystem* masculine = &es::ordinalSystem(Gender::masculine);
  // ordinalClass groups the forms by these addresses, so all suffixes of one gender share one
  // reading of the number.
  const NumberSystem* feminine = &es::ordinalSystem(Gender::feminine);
  const NumberSystem* shortened = &es::ordinalSystem(Gender::shortened);
  // The suffix alone tells the verbalizer which reading to take, so a suffix may stand in one of
  // the three lists only. All forms have the same empty prefix, limit of nine digits and grouping,
  // which lets ordinalClass use one copy of the digits for them. The dot of ".º" does not clash
  // with the group separator, because a separator needs three digits after it.
  for (const char* suffix : {"º", ".º", "o", ".o", "ᵒ", ".ᵒ", "ro", "do", "to", "mo", "vo", "no", "ero"})
    l.ordinals.push_back({"", suffix, masculine, 9, true});
  for (const char* suffix : {"ª", ".ª", "a", ".a", "ᵃ", ".ᵃ", "ra", "da", "ta", "ma", "va", "na", "era"})
    l.ordinals.push_back({"", suffix, feminine, 9, true});
  // "1.er" is kept apart from "1.º" although both are masculine: the first is the short form used
  // before a noun, "primer", the second is "primero".
  for (const char* suffix : {".er", "er", ".ᵉʳ", "ᵉʳ"})
    l.ordinals.push_back({"", suffix, shortened, 9, true});

  l.denominator = [](int d, bool plural) {
    return es::denominatorName(static_cast<unsigned long long>(d), plural);
  };
  // A numerator of one is "un", as in "un tercio"; the cardinal system set above holds the form
  // for a number standing alone.
  l.fractionOne = "un";
  l.fractionOrder = {{"numerator", "", ""}, {"denominator", "", ""}};

  addDates(l);
  addTimes(l);
  // Money is read by the Spanish money tokens, which know every currency's gender.
  l.money = false;
  // Has to stay in step with the costs in `extras`: "c." is priced there against unit symbols such
  // as "° c".
  addUnits(l);
  // Keys may be longer than one character, as "ext" shows. "%" has the same words here as in the
  // unit table, so a change to one belongs in the other too.
  l.symbols = {{"@", "arroba"},
               {".", "punto"},
               {"-", "guion"},
               {"_", "guion bajo"},
               {"/", "barra"},
               {":", "dos puntos"},
               {"+", "más"},
               {"ext", "extensión"},
               {"|", "barra vertical"},
               {"^", "acento circunflejo"},
               {"~", "virgulilla"},
               {"=", "igual"},
               {"?", "interrogación"},
               {"&", "et"},
               {"%", "por ciento"},
               {"#", "almohadilla"}};
  l.at = "arroba";
  // These join the ASCII marks that buildLanguage accepts before and after a word. They are
  // multi-byte characters, which a list of single bytes cannot hold. Without them "¿" would be
  // taken as part of the word that follows it.
  l.marks = {"¿", "¡", "«", "»", "“", "”", "…"};
  // Stored as a function and not called yet: it needs a Readings object, which buildLanguage makes
  // from the complete language.
  l.extras = extras;
  return l;
}

}  // namespace

// The language is built on the first call and kept until the program ends, so the reference stays
// valid and later calls return the same object. Initialization of a local static is thread-safe in
// C++.
const Language& spanish() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
