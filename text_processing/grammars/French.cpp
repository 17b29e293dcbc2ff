// French, in the reformed spelling that joins every numeral below a million with hyphens
// ("deux-cent-vingt-et-un", "soixante-et-onze"); "quatre-vingts" and "deux-cents" keep their
// s only at the end of a number or before "millions".
#include <array>

#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/FrenchTokens.hpp"
#include "text_processing/grammars/Languages.hpp"

namespace grammars {

namespace {

// Indexed by the number itself, 0 to 16. The first ten entries also become the language's digit
// names in build(), so their order matters there too.
const std::vector<std::string> kUnits{"zéro",  "un",     "deux",     "trois",  "quatre", "cinq",
                                      "six",   "sept",   "huit",     "neuf",   "dix",    "onze",
                                      "douze", "treize", "quatorze", "quinze", "seize"};
// Indexed by the tens digit. The first two slots are not read, since numbers below 20 come from
// kUnits, and the list stops at sixty because 70 to 99 are counted on from sixty and eighty.
const std::vector<std::string> kTens{"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

// `final`: nothing but a noun follows, so "quatre-vingts" and "deux-cents" take their s.
std::string belowHundred(int n, bool final) {
  // Zero gives "zéro" here, so belowThousand calls this only for a remainder that is not zero;
  // otherwise 200 would end in "zéro".
  if (n <= 16) return kUnits[n];
  if (n < 20) return "dix-" + kUnits[n - 10];
  // The three endings in turn: 21 is "vingt-et-un", 25 "vingt-cinq", 30 plain "trente".
  if (n < 70) return kTens[n / 10] + (n % 10 == 1 ? "-et-un" : n % 10 ? "-" + kUnits[n % 10] : "");
  // The seventies count on from sixty: 75 leaves 15 and gives "soixante-quinze", 78 leaves 18 and
  // gives "soixante-dix-huit". 71 is set apart because it alone takes "et".
  if (n < 80) return n == 71 ? "soixante-et-onze" : "soixante-" + belowHundred(n - 60, final);
  if (n == 80) return final ? "quatre-vingts" : "quatre-vingt";
  // Eighty takes no "et" and no s once something follows: 81 is "quatre-vingt-un", and 91 leaves
  // 11 for "quatre-vingt-onze".
  return "quatre-vingt-" + belowHundred(n - 80, final);
}

// Zero gives an empty string. `final` is handed on for the remainder as well, so 280 at the end of
// a number is "deux-cent-quatre-vingts": the s moves from the hundreds to the eighty.
std::string belowThousand(int n, bool final) {
  const int hundreds = n / 100;
  const int rest = n % 100;
  std::string words;
  if (hundreds == 1) words = "cent";
  if (hundreds > 1) words = kUnits[hundreds] + "-cent" + (rest == 0 && final ? "s" : "");
  if (rest) words += (hundreds ? "-" : "") + belowHundred(rest, final);
  return words;
}

// Words for one group of three digits, with the gap to the group before it in front. Scale 0 is
// the units group, then thousands, millions and milliards.
std::string group(const GroupPlace& place) {
  const int v = place.value;
  const std::string gap = place.leading() ? "" : " ";
  switch (place.scale) {
    case 0:
      // The hyphen is used only when the thousands group has a value: 2345 is
      // "deux-mille-trois-cent-quarante-cinq", but 1000005 is "un million cinq", because "million"
      // is not joined by hyphens.
      return (place.leading() ? "" : place.nonzeroAt(1) ? "-" : " ") + belowThousand(v, true);
    case 1:
      // 1000 is "mille" without "un". "Mille" is a numeral and not a noun, so the count before it
      // is not final: 80000 is "quatre-vingt-mille", without the s.
      return gap + (v == 1 ? std::string("mille") : belowThousand(v, false) + "-mille");
    case 2:
      // "Million" is a noun, so the count before it takes its s: "quatre-vingts millions".
      return gap + belowThousand(v, true) + (v == 1 ? " million" : " millions");
    default:
      return gap + belowThousand(v, true) + (v == 1 ? " milliard" : " milliards");
  }
}

// Turns a cardinal into its ordinal by changing the last word only; hyphens and spaces both end a
// word. The input must not be empty, because the last byte is read below.
std::string ordinalOf(std::string words) {
  // Matches only when "un" is the whole text. In 21 or 1001 more text or a gap stands before it,
  // which gives "vingt-et-unième" and "mille-unième".
  if (words == "un") return "premier";
  const auto cut = words.find_last_of("- ");
  const std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
  if (last == "cinq") return head + "cinquième";
  if (last == "neuf") return head + "neuvième";
  // Only these plurals lose their s, so "deux-cents" becomes "deux-centième" while "trois" keeps
  // its own in "troisième".
  if (last == "vingts" || last == "cents" || last == "millions" || last == "milliards") last.pop_back();
  // A final mute e goes before the ending: "quatre" gives "quatrième", "mille" gives "millième".
  if (last.back() == 'e') last.pop_back();
  return head + last + "ième";
}

// Four groups of three digits, up to 999 milliards and a remainder. This matches the four scales
// that group() tells apart; a fifth group would be read as milliards again.
const NumberSystem kCardinal{{3, 3, 3, 3}, group, "zéro"};
// Only the last group becomes an ordinal and the ones before it stay cardinal: 2003 is
// "deux-mille" followed by "-troisième".
const NumberSystem kOrdinal{
    {3, 3, 3, 3}, [](const GroupPlace& p) { return p.last() ? ordinalOf(group(p)) : group(p); }, ""};
const NumberSystem kOrdinalFeminine{{3, 3, 3, 3},
                                    [](const GroupPlace& p) {
                                      if (p.last() && p.leading() && p.value == 1)
                                        return std::string("première");
                                      return p.last() ? ordinalOf(group(p)) : group(p);
                                    },
                                    ""};

// Before a feminine noun a number ending in one ends in "une": "vingt-et-une heures".
const NumberSystem kFeminine{
    {3, 3, 3, 3},
    [](const GroupPlace& p) {
      std::string words = group(p);
      // Limited to the units group, so the "un" in "vingt-et-un-mille" stays as it is. The size
      // test comes first because `compare` throws when its start position lies beyond the end of
      // the string.
      if (p.scale == 0 && words.size() >= 2 && words.compare(words.size() - 2, 2, "un") == 0) words += "e";
      return words;
    },
    "zéro"};

// `n` must not be negative: the cast would turn it into a huge number.
std::string cardinal(int n) { return spell(kCardinal, static_cast<unsigned long long>(n)); }
std::string feminine(int n) { return spell(kFeminine, static_cast<unsigned long long>(n)); }

// The plural starts at two, as French has it: "zéro heure", "une heure", "vingt-et-une heures".
std::string hours(int h) { return feminine(h) + (h > 1 ? " heures" : " heure"); }

// Telephone numbers are read in pairs: "01" as "zéro un", "45" as "quarante-cinq".
Fst digitPairs() {
  // Keys are exactly two digits, so "5" alone is no pair, and "00" is read "zéro zéro".
  Pairs pairs;
  for (int n = 0; n < 100; ++n) {
    const std::string written = (n < 10 ? "0" : "") + std::to_string(n);
    pairs.emplace_back(written, n < 10 ? "zéro " + cardinal(n) : cardinal(n));
  }
  return stringMap(pairs);
}

// Left out of the bare Roman cardinals in extras(). The Roman ordinals there pass no exceptions,
// since their letters are limited to I, V and X and a mark such as "e" must follow.
const std::vector<std::string> kRomanWords{"CD", "DC", "CC", "CM", "MD", "DM", "MC", "CV", "CI", "DI", "LI",
                                           "MI", "MIX", "MIL", "DIV", "CIV", "XL", "XXL", "XXX", "MM", "MMM",
                                           "DIX", "VIL",
                                           // One letter of these is a letter: "vitamine C", "taille M".
                                           "C", "D", "L", "M"};

// Titles are spoken in small letters ("madame Dupont"); "Saint" stays a name's capital.
const Pairs kAbbreviations{{"M.", "monsieur"},
                           {"Mr", "monsieur"},
                           {"MM.", "messieurs"},
                           {"Mme", "madame"},
                           {"Mmes", "mesdames"},
                           {"Mlle", "mademoiselle"},
                           {"Mlles", "mesdemoiselles"},
                           {"Dr", "docteur"},
                           {"Drs", "docteurs"},
                           {"Dre", "docteure"},
                           {"Dres", "docteures"},
                           {"Pr", "professeur"},
                           {"Prs", "professeurs"},
                           {"Me", "maître"},
                           {"Mtre", "maître"},
                           {"Mtres", "maîtres"},
                           {"Cte", "comte"},
                           {"Ctes", "comtes"},
                           {"Ctesse", "comtesse"},
                           {"Vte", "vicomte"},
                           {"Vtesse", "vicomtesse"},
                           {"Mgr", "monseigneur"},
                           {"Mgrs", "messeigneurs"},
                           {"p. ex.", "par exemple"},
                           {"etc.", "et cetera"},
                           {"c.-à-d.", "c'est-à-dire"},
                           {"env.", "environ"},
                           {"av.", "avenue"},
                           {"bd", "boulevard"},
                           {"n°", "numéro"},
                           {"N°", "numéro"},
                           {"Nᵒ", "numéro"},
                           {"nᵒ", "numéro"},
                           {"nᵒˢ", "numéros"},
                           {"tél.", "téléphone"},
                           {"Cie", "compagnie"},
                           {"Vve", "veuve"},
                           {"St", "Saint"},
                           {"Ste", "Sainte"},
                           {"av. J.-C.", "avant Jésus-Christ"},
                           {"apr. J.-C.", "après Jésus-Christ"}};

// Titles whose letters, unless raised, spell a word ("Mes amis", "Bon appétit", "Nos"):
// only their raised forms are titles.
const Pairs kRaisedAbbreviations{{"Mes", "maîtres"},  {"Bon", "baron"},       {"Bonne", "baronne"},
                                 {"Nos", "numéros"},  {"Sts", "Saints"},      {"Stes", "Saintes"},
                                 {"Vves", "veuves"},  {"Cies", "compagnies"}, {"Mis", "marquis"},
                                 {"Mise", "marquise"}};

// Small letters as modifier letters: "Mme" is also written "Mᵐᵉ", "Dr" "Dʳ".
std::string superscript(char c) {
  // Indexed by distance from 'a', so the slots must stay in alphabetical order. Any character
  // outside a to z gives an empty string, which abbreviations() takes to mean that the title
  // cannot be raised.
  static const std::vector<std::string> letters{"ᵃ", "ᵇ", "ᶜ", "ᵈ", "ᵉ", "ᶠ", "ᵍ", "ʰ", "ⁱ",
                                                "ʲ", "ᵏ", "ˡ", "ᵐ", "ⁿ", "ᵒ", "ᵖ", "",  "ʳ",
                                                "ˢ", "ᵗ", "ᵘ", "ᵛ", "ʷ", "ˣ", "ʸ", "ᶻ"};
  return c >= 'a' && c <= 'z' ? letters[static_cast<std::size_t>(c - 'a')] : std::string();
}

// "le 6° arrondissement", "au 3° étage": a degree sign before the nouns that are counted in
// ranks stands for the ordinal's "e", as in "6e arrondissement", and so does it after an
// article and before a noun ("la 10° édition"); elsewhere it is a degree. Ranks may be listed
// ("les 6° et 10° arrondissements", "du 6° au 10° rang").
Fst degreeSignOrdinals() {
  // Builds the ranks 1 to 99 with the sign attached, so "6°" is one token "sixième" and "100°" is
  // not a rank. The system is a parameter because the gender of the article changes the word for
  // one.
  const auto ordinals = [](const NumberSystem& system) {
    Pairs pairs;
    for (int n = 1; n <= 99; ++n)
      pairs.emplace_back(std::to_string(n) + "°", spell(system, static_cast<unsigned long long>(n)));
    return nameToken(stringMap(pairs));
  };
  const Fst space = drop(" ");
  // Every written word becomes a token of its own and the spaces between them are dropped, so "6°
  // et 10°" gives three tokens: "sixième", "et", "dixième".
  const Fst link = concat({space, nameToken(acceptAny({"et", "ou", "à", "au"})), space});
  const Fst ranks = concat({ordinals(kOrdinal), star(concat({link, ordinals(kOrdinal)}))});
  const Fst nouns = acceptAny(
      {"arrondissement", "arrondissements", "étage",     "étages", "siècle", "siècles", "rang",
       "rangs",          "régiment",        "régiments", "place",  "places", "édition", "éditions",
       "anniversaire",   "chapitre",        "étape",     "tour",   "jour",   "classe",  "division"});
  // Accented letters take more than one byte in UTF-8, so they are accepted as whole strings
  // beside the byte set. The noun below needs at least two letters, so a lone "à" after the sign
  // does not make it a rank.
  const Fst small =
      unionOf({anyByteOf("abcdefghijklmnopqrstuvwxyz"),
               acceptAny({"à", "â", "ç", "é", "è", "ê", "ë", "î", "ï", "ô", "û", "ù", "ü", "œ"})});
  // A noun: a word of small letters, but for the words a temperature or an angle goes on with
  // ("le 30° était dépassé", "le 45° nord").
  const Fst noun =
      without(concat({small, plus(small)}),
              {"de",      "du",         "des",       "et",      "ou",      "au",      "aux",        "en",
               "dans",    "sous",       "sur",       "par",     "pour",    "avec",    "environ",    "près",
               "pile",    "exactement", "seulement", "maximum", "minimum", "celsius", "fahrenheit", "est",
               "nord",    "sud",        "ouest",     "était",   "sera",    "serait",  "fut",        "reste",
               "restait", "semble",     "suffit",    "vaut",    "marque",  "indique", "correspond", "donne",
               "qui",     "que",        "ne",        "se"});
  // Singular articles only: "les 30° annoncés" are temperatures as often as ranks.
  const Fst masculine = acceptAny({"le", "Le", "au", "Au", "du", "Du"});
  // Kept apart from the masculine articles for the sake of one: "la 1° fois" needs "première",
  // while the higher ranks sound the same in both genders. Inside this function the name hides the
  // function feminine().
  const Fst feminine = acceptAny({"la", "La"});
  // The first branch needs no article because its nouns are a fixed list. The other two accept
  // almost any noun and so demand an article, which they have to write out again as a token since
  // they consumed it.
  return unionOf({concat({ranks, space, nameToken(nouns)}),
                  concat({nameToken(masculine), space, ordinals(kOrdinal), space, nameToken(noun)}),
                  concat({nameToken(feminine), space, ordinals(kOrdinalFeminine), space, nameToken(noun)})});
}

// Plural ordinals ("les 1ers", "les 2es") and "second" ("le 2nd", "la 2ⁿᵈᵉ"), which the ordinal
// forms of one number do not cover.
Pairs moreOrdinals() {
  Pairs pairs;
  // Starts at two because the plurals of one have their own words below. The s is added to the
  // finished ordinal: 21 gives "vingt-et-unièmes".
  for (int n = 2; n <= 999; ++n) {
    const std::string spoken = spell(kOrdinal, static_cast<unsigned long long>(n)) + "s";
    for (const char* suffix : {"es", "èmes", "ᵉˢ"}) pairs.emplace_back(std::to_string(n) + suffix, spoken);
  }
  for (const char* written : {"1ers", "1ᵉʳˢ"}) pairs.emplace_back(written, "premiers");
  for (const char* written : {"1res", "1ères", "1ʳᵉˢ"}) pairs.emplace_back(written, "premières");
  for (const auto& [written, spoken] : Pairs{{"2nd", "second"},
                                             {"2ⁿᵈ", "second"},
                                             {"2nde", "seconde"},
                                             {"2ⁿᵈᵉ", "seconde"},
                                             {"2nds", "seconds"},
                                             {"2ndes", "secondes"}})
    pairs.emplace_back(written, spoken);
  return pairs;
}

// The titles as written with a capital and small letters, and with the small letters raised
// (the plural s raised or not: "Mᵐᵉˢ", "Mᵐᵉs").
Pairs abbreviations() {
  Pairs all = kAbbreviations;
  // The raised-only titles are added to this list and not to `all`, so plain "Mes" is not read as
  // a title while "Mᵉˢ" is.
  Pairs raisable = kAbbreviations;
  raisable.insert(raisable.end(), kRaisedAbbreviations.begin(), kRaisedAbbreviations.end());
  for (const auto& [written, spoken] : raisable) {
    // Skips forms that start with a small letter, such as "etc." or "bd". Working on single bytes
    // is enough here, as the first letter has to be an ASCII capital.
    if (written.size() < 2 || written[0] < 'A' || written[0] > 'Z') continue;
    std::string raised = written.substr(0, 1);
    bool letters = true;
    for (char c : written.substr(1)) {
      // One character without a raised form rules out the whole title: "M." fails at the dot,
      // "MM." at its second capital, "N°" at the sign. "Mme" passes and becomes "Mᵐᵉ".
      letters = letters && !superscript(c).empty();
      raised += superscript(c);
    }
    if (!letters) continue;
    all.emplace_back(raised, spoken);
    // "ˢ" is longer than one byte, so its full length is cut off before the plain s goes on;
    // removing a single byte would leave a broken character. "Mmes" thus gives both "Mᵐᵉˢ" and
    // "Mᵐᵉs".
    if (written.back() == 's')
      all.emplace_back(raised.substr(0, raised.size() - std::string("ˢ").size()) + "s", spoken);
  }
  return all;
}

std::vector<ExtraTokens> extras(Readings& readings) {
  const Language& language = readings.language();
  // 14h30, 14 h 30, 14h: hours and minutes spoken with the hours' noun.
  Pairs hourPairs, minutePairs;
  // Hours below ten are entered twice, so "9h" and "09h" read alike.
  for (int h = 0; h <= 23; ++h) {
    hourPairs.emplace_back(std::to_string(h), hours(h));
    if (h < 10) hourPairs.emplace_back("0" + std::to_string(h), hours(h));
  }
  // Minutes need two digits and start at 01. "00" is dropped separately in the time grammar, so
  // "14h00" is just "quatorze heures". The feminine form agrees with "minute": "14h21" ends in
  // "vingt-et-une".
  for (int m = 1; m <= 59; ++m)
    minutePairs.emplace_back((m < 10 ? "0" : "") + std::to_string(m), feminine(m));
  const Fst space = optional(drop(" "));
  const Fst time = nameToken(
      concat({stringMap(hourPairs), space, drop("h"),
              optional(unionOf({drop("00"), concat({space, insert(" "), stringMap(minutePairs)})}))}));
  // 01 23 45 67 89, 01.23.45.67.89, +33 1 23 45 67 89.
  const Fst pair = digitPairs();
  // The separators of one number are all the same.
  std::vector<Fst> layouts;
  // One layout for each separator, with five pairs in each: "01.23.45.67.89" starts "zéro un
  // vingt-trois". A first pair without a leading zero is accepted as well.
  for (const char* separator : {" ", ".", "-"}) {
    const Fst same = concat({drop(separator), insert(" ")});
    layouts.push_back(concat({pair, repeat(concat({same, pair}), 4, 4)}));
  }
  const Fst national = unionOf(layouts);
  Pairs countries;
  // The country code is read as one number, not digit by digit: "+33" is "plus trente-trois".
  // After it come one single digit and four pairs, all set apart by spaces.
  for (int c = 1; c <= 999; ++c) countries.emplace_back(std::to_string(c), "plus " + cardinal(c));
  const Fst international =
      concat({drop("+"), stringMap(countries), drop(" "), insert(" "), digitNames(language.digits, " ", 1, 1),
              repeat(concat({drop(" "), insert(" "), pair}), 4, 4)});
  // "XXIe siècle", "François Ier": Roman ordinals, of the letters I, V and X only ("Le" is a word).
  const Fst romanOrdinal = tokenOf(
      block("ordinal",
            unionOf({concat({field("integer", romanDigits(1, 39, "IVX", {})),
                             field("morphosyntactic_features", acceptAny({"e", "ᵉ"}))}),
                     concat({field("integer", cross("I", "1")),
                             field("morphosyntactic_features", acceptAny({"er", "re", "ᵉʳ", "ʳᵉ"}))})})));
  // Bare Roman numerals start at 2, so the letter "I" alone is not read as a number, although the
  // character "Ⅰ" is. With an ordinal mark they run from 1 to 39, which covers centuries, and
  // "Ier" or "Ire" is matched on its own.
  return {
      {nameToken(national), 0.8f},
      {nameToken(international), 0.75f},
      {time, 0.85f},
      {rangeTokens(readings, {"-", "–", "—"}, "à"), 0.9f},
      {cardinalToken(unionOf({romanDigits(2, 3999, "IVXLCDM", kRomanWords), romanCharacterDigits()})), 0.95f},
      {romanOrdinal, 0.9f},
      {serialTokens(readings), 1.5f},
      {wordTokens(abbreviations()), 0.9f},
      {wordTokens(moreOrdinals()), 0.9f},
      {degreeSignOrdinals(), 0.8f},
      {fr::dottedDayAndMonth(language), 0.75f},
      {fr::dayLists(language), 0.7f},
      {fr::mixedNumbers(readings), 0.9f},
      {fr::decades(readings), 0.9f},
  };
}

Language build() {
  Language l;
  l.code = "fr";
  l.cardinal = kCardinal;
  l.minus = "moins";
  l.decimalSeparator = ",";
  // Readings::digits() removes this mark or one of the spaces listed next, so "2.000.000" and "2
  // 000 000" both become 2000000.
  l.groupSeparator = ".";
  l.moreGroupSeparators = {" ", "\u00A0", "\u202F"};
  l.point = "virgule";
  l.groupedDecimalsAsNumber = true;
  // Takes "zéro" to "neuf". Readings::digitByDigit() indexes this list with 0 to 9, so it needs
  // all ten.
  l.digits.assign(kUnits.begin(), kUnits.begin() + 10);
  // The digits may be grouped ("2 000 000e") and the marks raised ("1ᵉʳ", "2ᵉ").
  l.ordinals = {{"", "er", &kOrdinal, 12, true},          {"", "re", &kOrdinalFeminine, 12, true},
                {"", "ère", &kOrdinalFeminine, 12, true}, {"", "e", &kOrdinal, 12, true},
                {"", "ème", &kOrdinal, 12, true},         {"", "ᵉʳ", &kOrdinal, 12, true},
                {"", "ʳᵉ", &kOrdinalFeminine, 12, true},  {"", "ᵉ", &kOrdinal, 12, true}};

  // The s is added only where the word does not already end in one: "demis", "quarts" and
  // "cinquièmes", but "tiers" in both numbers. From five on the ordinal serves as the denominator.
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
  // Each full name maps to itself. The short forms added further down map to the same names, so
  // "janv." and "janvier" are spoken alike.
  for (const auto& m : l.months) l.writtenMonths.emplace_back(m, m);
  using P = DatePart;
  // The day comes before the month in every layout. The last one has no year, which is why the
  // year is optional in the spoken order below.
  l.dateLayouts = {{{P::day, P::monthNumber, P::year}, {"/", "/"}, ""},
                   {{P::day, P::monthNumber, P::year}, {".", "."}, ""},
                   {{P::day, P::monthNumber, P::year}, {"-", "-"}, ""},
                   {{P::day, P::monthName, P::year}, {" ", " "}, ""},
                   {{P::day, P::monthName}, {" "}, ""}};
  // Only the first of the month is an ordinal: 1 is "premier", 2 is "deux". Years are plain
  // cardinals, so 1999 is "mille-neuf-cent-quatre-vingt-dix-neuf".
  l.day = [](int d) { return d == 1 ? std::string("premier") : cardinal(d); };
  l.year = cardinal;
  l.dateOrder = {{"day", "", ""}, {"month", "", ""}, {"year", "", "", true}};

  l.writtenDays = {{"1er", "premier"}};
  for (const auto& [written, spoken] : Pairs{{"janv.", "janvier"},
                                             {"févr.", "février"},
                                             {"avr.", "avril"},
                                             {"juil.", "juillet"},
                                             {"sept.", "septembre"},
                                             {"oct.", "octobre"},
                                             {"nov.", "novembre"},
                                             {"déc.", "décembre"}}) {
    l.writtenMonths.emplace_back(written, spoken);
  }

  l.hour = hours;
  // Zero adds no words, so a full hour is heard as the hour alone; other minutes agree with the
  // feminine "minute".
  l.minute = [](int m) { return m == 0 ? std::string() : feminine(m); };
  l.timeOrder = {{"hours", "", ""}, {"minutes", "", ""}};

  // The pound rows name kFeminine because "livre" is feminine: "une livre", but "un euro".
  l.currencies = {{"€", false, "euro", "euros", "centime", "centimes"},
                  {"€", true, "euro", "euros", "centime", "centimes"},
                  {"$", false, "dollar", "dollars", "cent", "cents"},
                  {"$", true, "dollar", "dollars", "cent", "cents"},
                  {"£", false, "livre", "livres", "penny", "pence", &kFeminine},
                  {"£", true, "livre", "livres", "penny", "pence", &kFeminine}};
  for (const auto& [codes, major, majorPlural, minor, minorPlural] : std::vector<std::array<std::string, 5>>{
           {"EUR eur", "euro", "euros", "centime", "centimes"},
           {"CHF chf", "franc suisse", "francs suisses", "centime", "centimes"},
           {"USD usd", "dollar", "dollars", "cent", "cents"},
           {"CAD cad", "dollar canadien", "dollars canadiens", "cent", "cents"}}) {
    // The first string of a row packs two codes, three letters each with one space between: "EUR
    // eur" splits into "EUR" and "eur". A new row has to keep that shape.
    for (const std::string& code : {codes.substr(0, 3), codes.substr(4)}) {
      l.currencies.push_back({code, false, major, majorPlural, minor, minorPlural});
      l.currencies.push_back({code, true, major, majorPlural, minor, minorPlural});
    }
  }
  l.moneyScales = {"million", "millions", "milliard", "milliards"};
  // Links a scale word to the currency: "deux millions d'euros", but "deux millions de dollars".
  // The elided form has no space after it. Only plain small vowels are tested, which fits the
  // currency names above.
  l.ofCurrency = [](const std::string& currency) {
    return std::string(currency.find_first_of("aeiou") == 0 ? " d'" : " de ");
  };
  // Feminine nouns name kFeminine, so 21 t is "vingt-et-une tonnes" while 21 kg is "vingt-et-un
  // kilogrammes". Upper and lower case are separate entries, as with "l" and "L".
  l.units = {{"kg", "kilogramme", "kilogrammes"},
             {"g", "gramme", "grammes"},
             {"km", "kilomètre", "kilomètres"},
             {"m", "mètre", "mètres"},
             {"cm", "centimètre", "centimètres"},
             {"mm", "millimètre", "millimètres"},
             {"l", "litre", "litres"},
             {"L", "litre", "litres"},
             {"ml", "millilitre", "millilitres"},
             {"%", "pour cent", "pour cent"},
             {"h", "heure", "heures", &kFeminine},
             {"min", "minute", "minutes", &kFeminine},
             {"s", "seconde", "secondes", &kFeminine},
             {"t", "tonne", "tonnes", &kFeminine},
             {"km/h", "kilomètre par heure", "kilomètres par heure"},
             {"m²", "mètre carré", "mètres carrés"},
             {"km²", "kilomètre carré", "kilomètres carrés"},
             {"m³", "mètre cube", "mètres cubes"},
             {"°C", "degré Celsius", "degrés Celsius"},
             {"°", "degré", "degrés"},
             {"kW", "kilowatt", "kilowatts"},
             {"Go", "gigaoctet", "gigaoctets"},
             {"Mo", "mégaoctet", "mégaoctets"}};
  l.symbols = {{"@", "arobase"},       {".", "point"},       {"-", "tiret"}, {"_", "tiret bas"},
               {"/", "barre oblique"}, {":", "deux-points"}, {"+", "plus"},  {"ext", "poste"}};
  l.at = "arobase";
  l.marks = {"«", "»", "“", "”", "’", "…"};
  // Stored as a function and not called here, because it needs a Readings object, which itself
  // refers to a Language.
  l.extras = extras;
  return l;
}

}  // namespace

// Built on the first call and shared afterwards. It uses this file's constants, so it must not be
// called while another file's globals are still being initialized, when these may not exist yet.
const Language& french() {
  static const Language language = build();
  return language;
}

}  // namespace grammars
