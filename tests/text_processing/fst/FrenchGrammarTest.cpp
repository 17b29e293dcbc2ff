// The French grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

// Fixes the language, so the rows below need only the written text and its expected reading.
void expectFrench(const std::vector<GrammarCase>& cases) { expectReadings("fr", cases); }

TEST(FrenchGrammarTest, CardinalsInAnyGroupingFollowTheSpellingRules) {
  // All parts of a number below a million are hyphenated. "vingts" and "cents" keep their s only
  // at the end of the number: 80 is "quatre-vingts" but 81 "quatre-vingt-un", 200 is "deux-cents"
  // but 280 000 "deux-cent-quatre-vingt-mille". Thousands may be grouped by a plain space or by
  // U+202F, a narrow no-break space.
  expectFrench({
      {"Il y a 1 000 habitants.", "Il y a mille habitants."},
      {"Il y a 1\u202F000 habitants.", "Il y a mille habitants."},
      {"J'ai 21, 71, 80 et 81 ans.",
       "J'ai vingt-et-un, soixante-et-onze, quatre-vingts et quatre-vingt-un ans."},
      {"Soit 200 ou 280 000 !", "Soit deux-cents ou deux-cent-quatre-vingt-mille !"},
      {"« 1 000 »", "« mille »"},
      {"Il y a 1 818,303 km.", "Il y a mille-huit-cent-dix-huit virgule trois-cent-trois kilomètres."},
  });
}

TEST(FrenchGrammarTest, OrdinalsDecimalsAndFractions) {
  // The suffix carries gender and number: 1er, 1re and 1ers give "premier", "première" and
  // "premiers". Halves and quarters have names of their own, while 1/11 borrows the ordinal
  // "onzième". The second 3⁄4 uses the fraction slash, a different character from the ASCII one.
  expectFrench({
      {"Le 1er, la 1re et le 21e.", "Le premier, la première et le vingt-et-unième."},
      // Plurals, and "second" for 2nd.
      {"Les 1ers, les 1res, les 2es et les 21ᵉˢ.",
       "Les premiers, les premières, les deuxièmes et les vingt-et-unièmes."},
      {"Le 2ⁿᵈ tour, la 2nde place.", "Le second tour, la seconde place."},
      {"C'est 3,14.", "C'est trois virgule un quatre."},
      {"Prends 1/2, 3/4 ou 1/11.", "Prends un demi, trois quarts ou un onzième."},
      {"Prends 3⁄4.", "Prends trois quarts."},
  });
}

TEST(FrenchGrammarTest, MoneyAgreesWithTheCurrency) {
  // The number takes the currency's gender, so 21 £ is "vingt-et-une livres". A code before the
  // amount is spoken after it, as with chf 80. "de" appears only when the amount ends on the
  // million or milliard: 1 500 000 € goes on with "cinq-cent-mille" and takes none.
  expectFrench({
      {"Ça coûte 5 €.", "Ça coûte cinq euros."},
      {"Seulement 1 €, ou 2,50 €.", "Seulement un euro, ou deux euros cinquante centimes."},
      {"Soit 21 £ (ou 5 CHF).", "Soit vingt-et-une livres (ou cinq francs suisses)."},
      {"Payez chf 80 !", "Payez quatre-vingts francs suisses !"},
      {"Il coûte 1 000 $.", "Il coûte mille dollars."},
      // After a million or a milliard the currency takes "de".
      {"Soit 1 000 000 $, 3 000 000 € ou 2 000 000 000 £.",
       "Soit un million de dollars, trois millions d'euros ou deux milliards de livres."},
      {"Soit 1 500 000 €.", "Soit un million cinq-cent-mille euros."},
  });
}

TEST(FrenchGrammarTest, MeasuresAgreeWithTheirUnits) {
  // 21 is "vingt-et-un" before kilometres but "vingt-et-une" before hours, which are feminine. In
  // the last row the same 6° is read both ways, and the word after it decides: "dans" leaves
  // degrees, "arrondissement" makes it "sixième".
  expectFrench({
      {"Il a couru 21 km en 1 h.", "Il a couru vingt-et-un kilomètres en une heure."},
      {"Soit 21 h, ou 3 %.", "Soit vingt-et-une heures, ou trois pour cent."},
      {"Un terrain de 80 m² ?", "Un terrain de quatre-vingts mètres carrés ?"},
      {"À 130 km/h !", "À cent-trente kilomètres par heure !"},
      // After a noun the degree sign is an angle's, not an ordinal's.
      {"Une pente de 6° et un angle de 10°.", "Une pente de six degrés et un angle de dix degrés."},
      // Before a noun counted in ranks the sign stands for the ordinal's "e".
      {"Il fait 6° dans le 6° arrondissement, au 1° étage.",
       "Il fait six degrés dans le sixième arrondissement, au premier étage."},
  });
}

TEST(FrenchGrammarTest, DatesAndTimes) {
  // Day 1 is "premier" whether written 1er or 01, and other days are cardinals. 01/05/2000 is day
  // first, hence May. A leading zero in the minutes is silent: 1h05 gives "une heure cinq".
  expectFrench({
      {"Le 1er janvier 2024.", "Le premier janvier deux-mille-vingt-quatre."},
      {"Le 14 juillet 1789, à Paris.", "Le quatorze juillet mille-sept-cent-quatre-vingt-neuf, à Paris."},
      {"Le 01/05/2000.", "Le premier mai deux-mille."},
      {"À 14h30, 8 h et 1h05.", "À quatorze heures trente, huit heures et une heure cinq."},
      {"Vers 21:15 ou 14 h 30.", "Vers vingt-et-une heures quinze ou quatorze heures trente."},
  });
}

TEST(FrenchGrammarTest, TelephoneNumbersAreReadInPairs) {
  // Each pair is read as one number, but here a leading zero is spoken: 06 is "zéro six" while 10
  // is "dix". After +33 the first digit stands alone, followed by four pairs.
  expectFrench({
      {"Appelez le 01 23 45 67 89.",
       "Appelez le zéro un vingt-trois quarante-cinq soixante-sept quatre-vingt-neuf."},
      {"Ou le 06.07.08.09.10 !", "Ou le zéro six zéro sept zéro huit zéro neuf dix !"},
      {"Ou le +33 1 23 45 67 89.",
       "Ou le plus trente-trois un vingt-trois quarante-cinq soixante-sept quatre-vingt-neuf."},
  });
}

TEST(FrenchGrammarTest, RangesRomanNumeralsSerialCodesAndAbbreviations) {
  // Roman letters count as numbers only where the context supports it. "Louis XIV" and "tome V"
  // are converted, but "vitamine C", "type D", "CD" and "MIX" stay, although their letters are
  // Roman digits too. Rulers take cardinals except for Ier, "premier". An abbreviation's final dot
  // goes with it, so "etc." at the end leaves no full stop.
  expectFrench({
      {"De 10-20 km.", "De dix à vingt kilomètres."},
      {"Le XXIe siècle, Louis XIV et François Ier.",
       "Le vingt-et-unième siècle, Louis quatorze et François premier."},
      {"Henri IV et Napoléon III.", "Henri quatre et Napoléon trois."},
      {"La vitamine C, le type D et le tome V.", "La vitamine C, le type D et le tome cinq."},
      {"Il a dit «5» puis « 6 ».", "Il a dit «cinq» puis « six »."},
      {"Le Ve et la IIe.", "Le cinquième et la deuxième."},
      {"Le CD, le DVD, Le MIX.", "Le CD, le DVD, Le MIX."},
      {"Un A320, le COVID-19.", "Un A trois-cent-vingt, le COVID dix-neuf."},
      {"M. Dupont, Mme Durand, etc.", "monsieur Dupont, madame Durand, et cetera"},
      {"Au n° 5, p. ex.", "Au numéro cinq, par exemple"},
      {"Écrivez à marie@exemple.fr.", "Écrivez à marie arobase exemple point fr."},
  });
}

TEST(FrenchGrammarTest, TitlesWithRaisedLetters) {
  // Raising the letters can change the meaning: "Mᵉˢ Blanc" is "maîtres" but "Mes amis" stays, and
  // "Bᵒⁿ" is "baron" but "Bon vent" stays. The last row guards the plain words, so a looser title
  // rule would fail there.
  expectFrench({
      {"Bonjour Mᵐᵉ Dupont et Dʳ Martin.", "Bonjour madame Dupont et docteur Martin."},
      {"Avec Mˡˡᵉ Roux et Mᵍʳ Lustiger.", "Avec mademoiselle Roux et monseigneur Lustiger."},
      {"Mᵐᵉˢ Dupont, Mlles Roux et Dʳˢ Martin.", "mesdames Dupont, mesdemoiselles Roux et docteurs Martin."},
      {"Mes amis et Me Dupont.", "Mes amis et maître Dupont."},
      {"Les Dʳᵉˢ Roux et Blanc, la Dʳᵉ Martin.", "Les docteures Roux et Blanc, la docteure Martin."},
      {"La Dre Roux et les Dres Blanc.", "La docteure Roux et les docteures Blanc."},
      {"Mʳ Roux et Mr Blanc, nᵒ 5 et Nᵒ 12.",
       "monsieur Roux et monsieur Blanc, numéro cinq et numéro douze."},
      {"Les Nᵒˢ 5 et 6, la Cⁱᵉ et la Vᵛᵉ Roux.", "Les numéros cinq et six, la compagnie et la veuve Roux."},
      // Raised, these are titles; unraised they are words.
      {"Le Bᵒⁿ Roux et les Mᵉˢ Blanc.", "Le baron Roux et les maîtres Blanc."},
      {"Mes amis, Bon vent, Nos voeux.", "Mes amis, Bon vent, Nos voeux."},
  });
}

TEST(FrenchGrammarTest, NumericDatesWithDotsAndHyphens) {
  // Day and month alone are enough for a date in 08.05, but 2.1 after "version" must come back as
  // written.
  expectFrench({
      {"Le 14.07.1989.", "Le quatorze juillet mille-neuf-cent-quatre-vingt-neuf."},
      {"Le 25-12-2010, puis le 08.05 !", "Le vingt-cinq décembre deux-mille-dix, puis le huit mai !"},
      {"Le 1.5.2020.", "Le premier mai deux-mille-vingt."},
      {"La version 2.1.", "La version 2.1."},
  });
}

TEST(FrenchGrammarTest, DayListsBeforeAMonth) {
  // The month name turns what would be a fraction into days: 3/4 is "trois quatre" here, not
  // "trois quarts". Day 1 remains "premier" inside a list, so 1/2 juin gives "premier deux".
  expectFrench({
      {"Les 3/4 mai.", "Les trois quatre mai."},
      {"Les 9-10-11 avril 2024.", "Les neuf dix onze avril deux-mille-vingt-quatre."},
      {"Les 1/2 juin.", "Les premier deux juin."},
  });
}

TEST(FrenchGrammarTest, MixedNumbersTakeEt) {
  // One half loses its "un" after a whole number, "trois et demi", but keeps it alone, "un demi".
  // A minus is spoken once, before the whole part, as in -5 2/3.
  expectFrench({
      {"Il faut 2 1/4 et 3 1/2.", "Il faut deux et un quart et trois et demi."},
      {"Soit -5 2/3 !", "Soit moins cinq et deux tiers !"},
      // Fraction characters, alone or glued to the whole part.
      {"Mets ½ tasse et 2¾ litres.", "Mets un demi tasse et deux et trois quarts litres."},
      {"Il faut 1 ½, ou ⅗ !", "Il faut un et demi, ou trois cinquièmes !"},
  });
}

TEST(FrenchGrammarTest, DecadesAndGroupedOrRaisedOrdinals) {
  // An s after a number can mean a decade or seconds, so the rows set "90s" against "20 s".
  // Decades are invariable, giving "quatre-vingt" without s. In 2 000 000e only the last word
  // takes the ordinal ending: "deux millionième".
  expectFrench({
      {"Dans les 90s et les 1980s.",
       "Dans les années quatre-vingt-dix et les années mille-neuf-cent-quatre-vingt."},
      {"Le 2 000 000e visiteur.", "Le deux millionième visiteur."},
      // The decades after the first of a list share its "années"; "et 20 s" stays seconds.
      {"Les 1990s et 2000s, ou les 80s ou 90s.",
       "Les années mille-neuf-cent-quatre-vingt-dix et deux-mille, ou les années quatre-vingt ou "
       "quatre-vingt-dix."},
      {"Il a couru 30 ans et 20 s.", "Il a couru trente ans et vingt secondes."},
      {"Le 1ᵉʳ mai, la 2ᵉ fois, le XXIᵉ siècle.",
       "Le premier mai, la deuxième fois, le vingt-et-unième siècle."},
  });
}

// A decade written with "années" before it is invariable too; a cardinal elsewhere agrees.
TEST(FrenchGrammarTest, DecadesAfterAnnees) {
  // "années" already in the text is not said again, even when the number carries an s, as in
  // "années 80s". The same 70s is a decade after "années 30 aux" and seconds after "Courez". The
  // last row keeps the plural s that a decade must not have.
  expectFrench({
      {"Dans les années 80, on dansait.", "Dans les années quatre-vingt, on dansait."},
      {"Ces années 80 et les années 1980.",
       "Ces années quatre-vingt et les années mille-neuf-cent-quatre-vingt."},
      {"Des années 30 aux 70s.", "Des années trente aux années soixante-dix."},
      {"Les années 80s et 90s.", "Les années quatre-vingt et quatre-vingt-dix."},
      {"Courez 70s.", "Courez soixante-dix secondes."},
      {"Il a 80 ans.", "Il a quatre-vingts ans."},
  });
}

// A whole part grouped in thousands reads up to three decimals as one number; a leading zero
// and ungrouped numbers are read digit by digit.
TEST(FrenchGrammarTest, DecimalsAfterGroupedThousandsAreOneNumber) {
  // The three decimals in the first row each take another path: ,67 after 2 345 is one number, ,05
  // after 10 000 starts with a zero and is read "zéro cinq", and ,25 after the ungrouped 3 is
  // "deux cinq".
  expectFrench({
      {"Il y a 2 345,67 m et 10 000,05 g, mais 3,25.",
       "Il y a deux-mille-trois-cent-quarante-cinq virgule soixante-sept mètres et dix-mille virgule zéro "
       "cinq "
       "grammes, mais trois virgule deux cinq."},
      {"Soit -1 234,5 !", "Soit moins mille-deux-cent-trente-quatre virgule cinq !"},
  });
}

TEST(FrenchGrammarTest, DegreeSignsAsOrdinalsAfterAnArticleOrInAListOfRanks) {
  // An article alone does not make an ordinal: "le 30° est" stays degrees because "est" is not a
  // counted noun, while "Le 3° jour" is a rank. In "du 2° au 4° étage" the first number has no
  // noun of its own and takes its reading from the list.
  expectFrench({
      {"Le 3° jour, la 1° place et du 2° au 4° étage.",
       "Le troisième jour, la première place et du deuxième au quatrième étage."},
      // A temperature or an angle goes on with a word that is no noun counted.
      {"Il fait 3° de plus, un angle de 45° et le 30° est.",
       "Il fait trois degrés de plus, un angle de quarante-cinq degrés et le trente degrés est."},
      {"Le 30° était dépassé et les 25° annoncés.",
       "Le trente degrés était dépassé et les vingt-cinq degrés annoncés."},
  });
}

TEST(FrenchGrammarTest, DecadesWithApostrophesAndMoreRaisedTitles) {
  // The curly and the straight apostrophe both count, before the digits as in ’70s or before the s
  // as in 50’s. Raised endings that begin alike must be read to their end: Cᵗᵉ is "comte" but
  // Cᵗᵉˢˢᵉ "comtesse", Mⁱˢ "marquis" but Mⁱˢᵉ "marquise". Unraised "Mis" and "Mise" stay words.
  expectFrench({
      {"Dans les ’70s et les '60s, les 50’s.",
       "Dans les années soixante-dix et les années soixante, les années cinquante."},
      {"Mᵗʳᵉ Roux, Cᵗᵉ Blanc et la Cᵗᵉˢˢᵉ Noir, Mⁱˢ Vert.",
       "maître Roux, comte Blanc et la comtesse Noir, marquis Vert."},
      {"Les Mᵗʳᵉˢ Roux et la Mⁱˢᵉ.", "Les maîtres Roux et la marquise."},
      {"Mis à part, Mise en scène.", "Mis à part, Mise en scène."},
  });
}

}  // namespace
}  // namespace text_processing::testing
