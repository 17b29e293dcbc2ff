// Spanish Roman numerals, read by the words around them: "siglo xvi" is a cardinal, "felipe ii"
// and "el III congreso" ordinals, "año mcm" a year.
#include <algorithm>

#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/SpanishNumbers.hpp"
#include "text_processing/grammars/SpanishTokens.hpp"

namespace grammars::es {

namespace {

// Numerals that are words or acronyms, compared in capitals ("CD", "mil", "vi", "di").
const std::vector<std::string> kRomanWords{"CD",  "DC", "CC",  "CM",  "MD",  "DM",  "MC", "CV",  "CI",  "DI",
                                           "LI",  "MI", "MIX", "MIL", "DIV", "CIV", "XL", "XXL", "XXX", "MM",
                                           "MMM", "VI", "DIM", "MID", "LID", "VID", "L",  "C",   "D",   "M"};
const std::vector<std::string> kYearWords{"MIL", "MI",  "DI",  "MIX", "VI", "LI",
                                          "CI",  "DIV", "CIV", "MID", "DIM"};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool listed(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// `min` to `max` in capitals and in small letters, to `spoken`, but for the numerals in
// `except`; `singleSmall`: a single small letter is a numeral too (after "siglo", a name).
Fst romanNumerals(int min, int max, const std::function<std::string(int)>& spoken,
                  const std::vector<std::string>& except = {}, bool singleSmall = true) {
  Pairs pairs;
  for (int n = min; n <= max; ++n) {
    const std::string roman = romanOf(n);
    if (listed(except, roman)) continue;
    pairs.emplace_back(roman, spoken(n));
    if (roman.size() > 1 || singleSmall) pairs.emplace_back(lower(roman), spoken(n));
  }
  return stringMap(pairs);
}

std::string digitsOf(int n) { return std::to_string(n); }

std::string capitalized(std::string word) {
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// Words in small letters, or one capital and small letters.
Fst word() {
  const Fst small =
      unionOf({anyByteOf("abcdefghijklmnopqrstuvwxyz"), acceptAny({"á", "é", "í", "ó", "ú", "ñ", "ü"})});
  const Fst capital =
      unionOf({anyByteOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), acceptAny({"Á", "É", "Í", "Ó", "Ú", "Ñ"})});
  return concat({unionOf({small, capital}), plus(small)});
}

// Kings, queens and popes as they are written in small letters.
const std::vector<std::string> kKings{
    "alfonso",  "fernando", "felipe",   "carlos",    "juan",      "pablo",  "pedro",
    "enrique",  "jaime",    "sancho",   "ramiro",    "luis",      "pío",    "benedicto",
    "gregorio", "clemente", "urbano",   "inocencio", "bonifacio", "león",   "alejandro",
    "sixto",    "paulo",    "ricardo",  "guillermo", "eduardo",   "jorge",  "federico",
    "nicolás",  "iván",     "napoleón", "francisco", "josé",      "amadeo", "martín"};
const std::vector<std::string> kQueens{"isabel", "juana",  "maría",      "margarita", "cristina", "catalina",
                                       "leonor", "urraca", "berenguela", "blanca",    "ana"};

}  // namespace

std::vector<ExtraTokens> romanTokens() {
  const Fst space = drop(" ");
  // "siglo xvi", "siglos XV y XVI".
  const Fst centuries = romanNumerals(1, 40, digitsOf);
  const Fst century = concat({nameToken(acceptAny({"siglo", "siglos", "Siglo", "Siglos", "SIGLO", "SIGLOS"})),
                              space, cardinalToken(centuries),
                              optional(concat({space, nameToken(acceptAny({"y", "e", "o", "al", "a"})), space,
                                               cardinalToken(centuries)}))});
  // "felipe ii", "alfonso xiii", "isabel ii": ordinals up to ten, cardinals above.
  const auto regnal = [&](const std::vector<std::string>& names, Gender gender) {
    return concat({nameToken(acceptAny(names)), space,
                   unionOf({nameToken(romanNumerals(1, 10, [&](int n) { return ordinalWords(n, gender); })),
                            cardinalToken(romanNumerals(11, 39, digitsOf))})});
  };
  // "tomo V", "capítulo xii", "parte II": after the nouns that number a book's divisions the
  // numeral is an ordinal up to ten that agrees with the noun, a cardinal above.
  const auto division = [&](const std::vector<std::string>& nouns, Gender gender) {
    std::vector<std::string> written;
    for (const auto& noun : nouns) written.insert(written.end(), {noun, capitalized(noun)});
    return concat({nameToken(acceptAny(written)), space,
                   unionOf({nameToken(romanNumerals(
                                1, 10, [&](int n) { return ordinalWords(n, gender); }, {}, false)),
                            cardinalToken(romanNumerals(11, 39, digitsOf, {}, false))})});
  };
  const Fst divisions =
      unionOf({division({"tomo", "capítulo", "libro", "acto", "canto", "volumen", "título", "fascículo"},
                        Gender::masculine),
               division({"parte", "escena", "sección", "jornada"}, Gender::feminine)});
  // Numerals in small letters without a word around them when no word is written so: four
  // letters and more ("cmxcix", "xviii"), as "mil", "mix" and "vid" are words and "cm" a unit.
  Pairs longSmall;
  for (int n = 2; n <= 3999; ++n) {
    const std::string roman = romanOf(n);
    if (roman.size() >= 4) longSmall.emplace_back(lower(roman), digitsOf(n));
  }
  // "año mcmxcii".
  const Fst year = concat({nameToken(acceptAny({"año", "Año", "AÑO", "años"})), space,
                           cardinalToken(romanNumerals(2, 3999, digitsOf, kYearWords, false))});
  // Before a noun the numeral is an ordinal that agrees with the article: "el III congreso" ->
  // "el tercer congreso", "la II guerra" -> "la segunda guerra", "los III juegos" -> "los
  // terceros juegos".
  std::vector<Fst> beforeNoun;
  const std::vector<std::pair<std::vector<std::string>, std::function<std::string(int)>>> articles{
      {{"el", "El", "EL", "del", "Del", "al", "Al"},
       [](int n) { return ordinalWords(n, Gender::shortened); }},
      {{"la", "La", "LA"}, [](int n) { return ordinalWords(n, Gender::feminine); }},
      {{"los", "Los", "LOS"}, [](int n) { return pluralOf(ordinalWords(n, Gender::masculine)); }},
      {{"las", "Las", "LAS"}, [](int n) { return pluralOf(ordinalWords(n, Gender::feminine)); }}};
  for (const auto& [words, spoken] : articles) {
    beforeNoun.push_back(
        concat({nameToken(acceptAny(words)), space,
                nameToken(romanNumerals(1, 199, spoken, kRomanWords, false)), space, nameToken(word())}));
  }
  // Eras written without dots, only after a number or a century: "ec" is as often "ecuación"
  // and "ac" "aire acondicionado" ("la ec 3"); "AEC" is as often an acronym, but not after a
  // year ("250 AEC"). "aC" and "dC" are no word in any case.
  Pairs eras;
  for (const auto& [written, spoken] : Pairs{{"ec", "era común"},
                                             {"aec", "antes de la era común"},
                                             {"ane", "antes de nuestra era"},
                                             {"dne", "de nuestra era"}}) {
    std::string capitals = written;
    for (char& c : capitals) c = static_cast<char>(c - 'a' + 'A');
    eras.insert(eras.end(), {{written, spoken}, {capitals, spoken}});
  }
  eras.insert(eras.end(), {{"aC", "antes de Cristo"}, {"dC", "después de Cristo"}});
  Pairs centuryEras = eras;
  centuryEras.insert(centuryEras.end(), {{"ac", "antes de Cristo"},
                                         {"dc", "después de Cristo"},
                                         {"AC", "antes de Cristo"},
                                         {"DC", "después de Cristo"}});
  const Fst centuryWithEra = concat({nameToken(acceptAny({"siglo", "Siglo", "SIGLO"})), space,
                                     cardinalToken(centuries), space, wordTokens(centuryEras)});
  const Fst yearWithEra = concat({cardinalToken(repeat(digit(), 1, 4)), space, wordTokens(eras)});
  return {{century, 0.9f},
          {centuryWithEra, 0.9f},
          {yearWithEra, 0.9f},
          {regnal(kKings, Gender::masculine), 0.95f},
          {regnal(kQueens, Gender::feminine), 0.94f},
          {year, 0.9f},
          {unionOf(beforeNoun), 1.0f},
          {divisions, 0.95f},
          {cardinalToken(stringMap(longSmall)), 0.95f}};
}

}  // namespace grammars::es
