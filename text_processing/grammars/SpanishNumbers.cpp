/*
 * Spells Spanish cardinals, ordinals and fraction denominators, and builds the transducer that
 * reads numbers of thirteen to twenty-four digits. Each number system pairs digit group widths
 * with a function that words one group, and the shared spelling code puts the groups together.
 * Ordinals take the cardinal glued into one word for their thousands and millions, and
 * denominators draw on both, so a change to the masculine cardinal wording also reaches ordinals
 * and denominators. The tables and systems are constants, with no state kept between calls.
 */
#include "text_processing/grammars/SpanishNumbers.hpp"

#include <vector>

namespace grammars::es {

namespace {

// Indexed by the number itself. The entries for 1 and 21 hold their places in the index, since
// belowHundred answers those two by form before it looks here.
const std::vector<std::string> kBelowThirty{
    "cero",         "uno",         "dos",        "tres",        "cuatro",     "cinco",
    "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
    "doce",         "trece",       "catorce",    "quince",      "dieciséis",  "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",     "veintiuno",   "veintidós",  "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
// Indexed by the tens digit; the first three stay empty because numbers under thirty come from the
// table above.
const std::vector<std::string> kTens{"",          "",        "",        "treinta", "cuarenta",
                                     "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
const std::vector<std::string> kHundreds{
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};

std::string one(Form form) { return form == Form::alone ? "uno" : form == Form::masculine ? "un" : "una"; }

// Expects 0 to 99. From thirty on, the unit goes through the same function again so that its "one"
// agrees too: 31 gives "treinta y uno", "treinta y un" or "treinta y una".
std::string belowHundred(int n, Form form) {
  if (n == 1) return one(form);
  if (n == 21) return form == Form::alone ? "veintiuno" : form == Form::masculine ? "veintiún" : "veintiuna";
  if (n < 30) return kBelowThirty[static_cast<std::size_t>(n)];
  return kTens[static_cast<std::size_t>(n / 10)] + (n % 10 ? " y " + belowHundred(n % 10, form) : "");
}

// Zero gives an empty string, and exactly 100 is "cien" while 101 is "ciento uno".
std::string belowThousand(int n, Form form) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  if (n == 100) return "cien";
  std::string words;
  if (hundreds) {
    words = kHundreds[static_cast<std::size_t>(hundreds)];
    // Swaps the final "os" for "as", "doscientos" to "doscientas". "ciento" has no feminine and
    // must be kept out, or its last two letters would be overwritten.
    if (form == Form::feminine && hundreds > 1) words.replace(words.size() - 2, 2, "as");
  }
  if (rest) words += (hundreds ? " " : "") + belowHundred(rest, form);
  return words;
}

// Before "mil" and "millones" a number ending in one is always "un" (or "una" in the
// feminine: "veintiuna mil personas").
Form beforeScale(Form form) { return form == Form::feminine ? Form::feminine : Form::masculine; }

// Words one group of three digits; scale 0 is the lowest group. Millions and above stay masculine
// whatever the form, because they count "millones": 200 200 000 in the feminine is "doscientos
// millones doscientas mil".
std::string group(const GroupPlace& place, Form form) {
  const int v = place.value;
  const std::string gap = place.leading() ? "" : " ";
  switch (place.scale) {
    case 0:
      return gap + belowThousand(v, form);
    case 1:
      return gap + (v == 1 ? std::string("mil") : belowThousand(v, beforeScale(form)) + " mil");
    case 2:
      // With a thousands-of-millions group above, a lone 1 is still plural: 2 001 000 000 is "dos
      // mil un millones", while 1 000 000 is "un millón".
      if (place.top == 3) return gap + belowThousand(v, Form::masculine) + " millones";
      return v == 1 ? std::string("un millón") : belowThousand(v, Form::masculine) + " millones";
    default:
      // The top two groups share one "millones". 2 005 000 000 leaves it to the group below, "dos
      // mil" then "cinco millones"; 2 000 000 000 has nothing there, so it is added here.
      return (v == 1 ? std::string("mil") : belowThousand(v, Form::masculine) + " mil") +
             (place.nonzeroAt(2) ? "" : " millones");
  }
}

const NumberSystem kCardinal{{3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::alone); }, "cero"};
const NumberSystem kMasculine{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::masculine); }, "cero"};
const NumberSystem kFeminine{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return group(p, Form::feminine); }, "cero"};

// Eleven to twenty-nine are one word ("decimotercero", "vigesimotercero"); from thirty on the
// tens and units stand apart ("trigésimo primero").
std::string ordinalBelowThousand(int n) {
  static const std::vector<std::string> units{"",       "primero", "segundo", "tercero", "cuarto",
                                              "quinto", "sexto",   "séptimo", "octavo",  "noveno"};
  static const std::vector<std::string> joined{"",       "primero", "segundo", "tercero", "cuarto",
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
  if (n / 100) words.push_back(hundreds[static_cast<std::size_t>(n / 100)]);
  const int rest = n % 100;
  if (rest >= 10 && rest < 20) {
    // Ten to nineteen have their own table. Twenty is left to the last branch, which gives
    // "vigésimo" with its accent; the joined forms from 21 to 29 lose it.
    words.push_back(teens[static_cast<std::size_t>(rest - 10)]);
  } else if (rest > 20 && rest < 30) {
    // "vigesimoctavo": the o of the joint is not doubled.
    const std::string unit = joined[static_cast<std::size_t>(rest - 20)];
    words.push_back(unit == "octavo" ? "vigesimoctavo" : "vigesimo" + unit);
  } else {
    if (rest / 10) words.push_back(tens[static_cast<std::size_t>(rest / 10)]);
    if (rest % 10) words.push_back(units[static_cast<std::size_t>(rest % 10)]);
  }
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// Every word's final o becomes a: "vigesimotercera", "centésima primera".
std::string feminineOf(std::string words) {
  for (std::size_t at = words.find(' '); at != std::string::npos; at = words.find(' ', at + 1)) {
    // A later group's words begin with a space, so the first space found may be at position 0 with
    // no letter before it. An o inside a word, as in "vigesimotercero", is left alone.
    if (at > 0 && words[at - 1] == 'o') words[at - 1] = 'a';
  }
  if (!words.empty() && words.back() == 'o') words.back() = 'a';
  return words;
}

// Drops the final o of "primero" and "tercero" at the end of the words, compounds included:
// "vigesimotercero" becomes "vigesimotercer". Other ordinals come back unchanged.
std::string shortenedOf(std::string words) {
  for (const std::string full : {"primero", "tercero"}) {
    if (words.size() >= full.size() && words.compare(words.size() - full.size(), full.size(), full) == 0) {
      words.pop_back();
      break;
    }
  }
  return words;
}

// Thousands and millions are glued to their count: 2000 is "dosmilésimo", and a count of one is
// left out, so 1000 is plain "milésimo".
std::string ordinalGroup(const GroupPlace& place) {
  const int v = place.value;
  std::string words;
  if (place.scale == 0) {
    words = ordinalBelowThousand(v);
  } else {
    const char* scale = place.scale == 1 ? "milésimo" : "millonésimo";
    words = (v == 1 ? "" : joinedCardinal(v)) + scale;
  }
  return (place.leading() ? "" : " ") + words;
}

const NumberSystem kOrdinal{{3, 3, 3}, ordinalGroup, ""};
const NumberSystem kOrdinalFeminine{
    {3, 3, 3}, [](const GroupPlace& p) { return feminineOf(ordinalGroup(p)); }, ""};
const NumberSystem kOrdinalShortened{
    {3, 3, 3},
    [](const GroupPlace& p) { return p.last() ? shortenedOf(ordinalGroup(p)) : ordinalGroup(p); },
    ""};

std::string withoutAccents(std::string word) {
  for (const auto& [accented, plain] : std::vector<std::pair<std::string, std::string>>{
           {"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"}, {"ú", "u"}}) {
    // Searching again from the start ends because each replacement removes one accented letter and
    // adds none.
    for (auto at = word.find(accented); at != std::string::npos; at = word.find(accented))
      word.replace(at, accented.size(), plain);
  }
  return word;
}

// Denominators from eleven on: the cardinal in one word without its accent, "-avo" after it
// ("onceavo", "dieciseisavo", "treintavo", "treintaidosavo", "veintiunavo").
std::string partitive(int d) {
  std::string word = joinedCardinal(d);
  // Avoids a doubled a: "treinta" gives "treintavo", while "once" keeps its e in "onceavo".
  if (word.back() == 'a') word.pop_back();
  return word + "avo";
}

// Twelve digits that may start with zeros, read as the number they hold; nothing for twelve
// zeros is left to the caller.
Fst withoutLeadingZeros(int length, const Fst& words) {
  // One branch per count of leading zeros: with length 6, "000045" drops four zeros and passes
  // "45" to the words. Each branch needs a nonzero digit, so a string of zeros matches none of
  // them.
  std::vector<Fst> lengths;
  for (int zeros = 0; zeros < length; ++zeros) {
    lengths.push_back(concat({repeat(drop("0"), zeros, zeros), anyByteOf("123456789"),
                              repeat(digit(), length - zeros - 1, length - zeros - 1)}));
  }
  return compose(unionOf(lengths), words);
}

}  // namespace

// Returns the same object for a given form each time. The token code compares these addresses to
// learn a unit's gender, so returning a copy would break that test.
const NumberSystem& cardinalSystem(Form form) {
  return form == Form::alone ? kCardinal : form == Form::masculine ? kMasculine : kFeminine;
}

std::string cardinalWords(unsigned long long n, Form form) { return spell(cardinalSystem(form), n); }

const NumberSystem& ordinalSystem(Gender gender) {
  return gender == Gender::masculine  ? kOrdinal
         : gender == Gender::feminine ? kOrdinalFeminine
                                      : kOrdinalShortened;
}

std::string ordinalWords(int n, Gender gender) {
  return spell(ordinalSystem(gender), static_cast<unsigned long long>(n));
}

// Adds an s to each word without looking at its ending, "centésimo primero" to "centésimos
// primeros", so the words should end in a vowel.
std::string pluralOf(const std::string& words) {
  std::string out;
  for (std::size_t start = 0; start <= words.size();) {
    const auto end = std::min(words.find(' ', start), words.size());
    out += (out.empty() ? "" : " ") + words.substr(start, end - start) + "s";
    start = end + 1;
  }
  return out;
}

std::string joinedCardinal(int n) {
  std::string word = withoutAccents(cardinalWords(static_cast<unsigned long long>(n), Form::masculine));
  // Must run before the spaces are removed: "treinta y dos" becomes "treintaidos", where the other
  // order would leave "treintaydos".
  for (auto at = word.find(" y "); at != std::string::npos; at = word.find(" y ")) word.replace(at, 3, "i");
  for (auto at = word.find(' '); at != std::string::npos; at = word.find(' ')) word.erase(at, 1);
  return word;
}

// Returns an empty string for a denominator without a name here, such as 0, 1, 101 or 250. The
// round denominators listed by the fraction tokens must stay within these ranges.
std::string denominatorName(unsigned long long d, bool plural) {
  static const std::vector<std::string> named{"",      "",        "medio",  "tercio", "cuarto", "quinto",
                                              "sexto", "séptimo", "octavo", "noveno", "décimo"};
  std::string word;
  if (d >= 2 && d <= 10) {
    word = named[d];
  } else if (d > 10 && d < 100) {
    word = partitive(static_cast<int>(d));
  } else if (d >= 100 && d < 1000 && d % 100 == 0) {
    word = ordinalWords(static_cast<int>(d), Gender::masculine);
  } else if (d >= 1000 && d < 1000000 && d % 1000 == 0) {
    word = ordinalWords(static_cast<int>(d), Gender::masculine);
  } else if (d >= 1000000 && d < 1000000000 && d % 1000000 == 0) {
    word = ordinalWords(static_cast<int>(d), Gender::masculine);
  }
  // One s is enough for the plural, since each of these names is a single word: 3000 gives
  // "tresmilésimos".
  return word.empty() || !plural ? word : word + "s";
}

// Splits the digits from the right into a block of twelve, a block of six and the rest. The top
// block has one to six digits and no leading zero, so 13 to 18 digits take the "billones" path and
// 19 to 24 the "trillones" path, with no overlap.
Fst longNumberWords() {
  const Fst twelve = numberWords(kCardinal, 12);
  const Fst six = numberWords(kMasculine, 6);
  const Fst d = digit();
  // The six digits above a group of twelve, with the scale word they count.
  const auto counted = [&](const std::string& singular, const std::string& plural) {
    // The general path also reads "1", so its small cost lets the singular win: "un billón", not
    // "un billones".
    return unionOf({cross("1", "un " + singular), weighted(concat({six, insert(" " + plural)}), 0.1f)});
  };
  const auto paddedCounted = [&](const std::string& singular, const std::string& plural) {
    // A block of zeros is dropped together with its scale word and space, so no gap or bare
    // "billones" is left behind.
    return unionOf(
        {drop("000000"), concat({insert(" "), withoutLeadingZeros(6, counted(singular, plural))})});
  };
  // The lowest twelve digits: for 7 000 000 000 000 they vanish and leave "siete billones", while
  // 1 000 001 000 000 reads them as "un millón" after "un billón".
  const Fst lower = unionOf({drop("000000000000"), concat({insert(" "), withoutLeadingZeros(12, twelve)})});
  const Fst billions = concat(
      {compose(concat({anyByteOf("123456789"), repeat(d, 0, 5)}), counted("billón", "billones")), lower});
  const Fst trillions =
      concat({compose(concat({anyByteOf("123456789"), repeat(d, 0, 5)}), counted("trillón", "trillones")),
              paddedCounted("billón", "billones"), lower});
  Fst all = unionOf({billions, trillions});
  optimize(all);
  return all;
}

}  // namespace grammars::es
