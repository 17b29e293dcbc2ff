// The German grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

// Runs tables of German sentences through the "de" grammars; a row pairs the written text with the
// exact words that must come back. Each test below makes one call with one table and keeps no
// state of its own. The whole output string is compared, so the words and punctuation around a
// number are checked as strictly as the number. A null result turns into "<null>" and fails as an
// ordinary mismatch, and a failing row does not stop the rows after it.
void expectGerman(const std::vector<GrammarCase>& cases) { expectReadings("de", cases); }

// A space or a dot before three digits groups thousands, so "1 000" and "1.000" read alike. From a
// million up the scale is a separate noun, "eine Million", while the rest is one compound: 234 567
// gives "zweihundertvierunddreißigtausend" joined to "fünfhundertsiebenundsechzig". Both the ASCII
// hyphen and the typographic minus sign are read as "minus", and a written "Minus" before the sign
// is kept.
TEST(GermanGrammarTest, CardinalsInAnyGroupingReadAsCompoundWords) {
  expectGerman({
      {"Es waren 1 000 Menschen.", "Es waren eintausend Menschen."},
      {"Es waren 1.000 Menschen.", "Es waren eintausend Menschen."},
      {"Genau 21, nicht 22!", "Genau einundzwanzig, nicht zweiundzwanzig!"},
      {"(1 234 567)", "(eine Million zweihundertvierunddreißigtausendfünfhundertsiebenundsechzig)"},
      {"Es sind 3 000 000 Euro", "Es sind drei Millionen Euro"},
      {"Minus -17 Grad", "Minus minus siebzehn Grad"},
      {"Nachts −5 Grad", "Nachts minus fünf Grad"},
  });
}

// The comma marks decimals, whose digits are read one by one, and the dot closing "3,14." stays
// with the sentence. Fraction endings change with the denominator: 3 and 11 take "-tel", 100 takes
// "-stel", and 1/2 is "ein halb". "0/5" is still a fraction because only the denominator decides
// that. Single characters such as ⅗ and the fraction slash of "1⁄2" must read like the plain form.
TEST(GermanGrammarTest, OrdinalsDecimalsAndFractions) {
  expectGerman({
      {"Er wurde 3. im Rennen.", "Er wurde dritte im Rennen."},
      {"Das 21. Mal", "Das einundzwanzigste Mal"},
      {"Es sind 3,14.", "Es sind drei Komma eins vier."},
      {"Nimm 1/2, 2/3 oder 1/11.", "Nimm ein halb, zwei Drittel oder ein Elftel."},
      {"Ein 1/100!", "Ein ein Hundertstel!"},
      // Over nothing or one there is no part to name.
      {"Es steht 0/0, dann 3/1.", "Es steht null durch null, dann drei durch eins."},
      {"Ergebnis: 0/0", "Ergebnis: null durch null"},
      {"Es sind 0/5.", "Es sind null Fünftel."},
      {"Nimm ⅗ und ⅛.", "Nimm drei Fünftel und ein Achtel."},
      {"Nimm 1⁄2 und 2⁄3.", "Nimm ein halb und zwei Drittel."},
  });
}

// The symbol or code may stand on either side of the amount and in lower case, but the currency is
// spoken after the whole units. 19,99 splits at the comma into 19 euros and 99 cents, and the
// Swiss code pairs "Franken" with "Rappen". One before a currency is "ein", not the counting form
// "eins".
TEST(GermanGrammarTest, MoneyWithSymbolsAndCodes) {
  expectGerman({
      {"Es kostet 5 CHF.", "Es kostet fünf Franken."},
      {"Nur chf 3,50, bitte.", "Nur drei Franken fünfzig Rappen, bitte."},
      {"Das macht 19,99 €.", "Das macht neunzehn Euro neunundneunzig Cent."},
      // No whole euro: the cents alone; no cents: the euros.
      {"Nur 0,99 € oder 0 €.", "Nur neunundneunzig Cent oder null Euro."},
      {"Zahle EUR 1 000!", "Zahle eintausend Euro!"},
      {"Es waren 1 € und $2.", "Es waren ein Euro und zwei Dollar."},
      {"(100 USD)", "(einhundert Dollar)"},
  });
}

// One takes the gender of its unit, "eine Stunde" but "ein Kilometer", and larger numbers need the
// unit's plural where it has one: "Stunden", but "Kilometer" and "Prozent" unchanged. The dot of
// "Mio." and "Mrd." belongs to the abbreviation and vanishes with it.
TEST(GermanGrammarTest, MeasuresAgreeWithTheirUnits) {
  expectGerman({
      {"Wir brauchen 3 h.", "Wir brauchen drei Stunden."},
      {"Nur 1 h, dann 1 km.", "Nur eine Stunde, dann ein Kilometer."},
      {"Es dauert 45 min und 30 s.", "Es dauert fünfundvierzig Minuten und dreißig Sekunden."},
      {"Das sind 12,5 %.", "Das sind zwölf Komma fünf Prozent."},
      {"Er hat 1 Mio. und 3 Mrd. Euro", "Er hat eine Million und drei Milliarden Euro"},
      {"Mit 120 km/h!", "Mit einhundertzwanzig Kilometer pro Stunde!"},
      {"Auf 80 m² (2 t)", "Auf achtzig Quadratmeter (zwei Tonnen)"},
  });
}

// "Uhr" moves between hour and minutes, so "18:45 Uhr" gives "achtzehn Uhr fünfundvierzig", and
// zero minutes are not spoken. Years differ by century: 1990 is counted in hundreds, 2024 as a
// plain cardinal. Decades keep their "er" in both the four-digit and the two-digit form.
TEST(GermanGrammarTest, DatesTimesAndDecades) {
  expectGerman({
      {"Am 24.12.2024, abends.", "Am vierundzwanzigsten Dezember zweitausendvierundzwanzig, abends."},
      {"Am 3. Mai 1990.", "Am dritten Mai neunzehnhundertneunzig."},
      {"Um 18:45 Uhr.", "Um achtzehn Uhr fünfundvierzig."},
      {"Es ist 12:00 Uhr!", "Es ist zwölf Uhr!"},
      {"Die 1990er Jahre, die 80er.", "Die neunzehnhundertneunziger Jahre, die achtziger."},
  });
}

// The day's ordinal declines with the article before it: strong on its own, weak after
// "der", weak dative or accusative after "am", "vom", "zum", "dem", "den".
TEST(GermanGrammarTest, TheDayOfADateAgreesWithTheArticleBeforeIt) {
  // Capitalised articles count too, since "Der" and "Vom" open sentences. The last two rows show
  // how narrow the dotless form is: "1.4" before "gilt" becomes "erstem April", before "Jahren" it
  // stays as written. Likewise "3.5" before "bis" is left alone, while "4.5" between "bis" and
  // "und" becomes "vierten Mai".
  expectGerman({
      {"3. Mai 2024", "dritter Mai zweitausendvierundzwanzig"},
      {"Heute ist der 3. Mai.", "Heute ist der dritte Mai."},
      {"Der 24.12.2024 war ein Dienstag.",
       "Der vierundzwanzigste Dezember zweitausendvierundzwanzig war ein Dienstag."},
      {"Vom 3. Mai bis zum 5. Juni.", "Vom dritten Mai bis zum fünften Juni."},
      {"Berlin, den 3. Mai 2024", "Berlin, den dritten Mai zweitausendvierundzwanzig"},
      {"Seit dem 1.1.2020 gilt es.", "Seit dem ersten Januar zweitausendzwanzig gilt es."},
      {"Er sagte: „Komm am 3. Mai.“", "Er sagte: „Komm am dritten Mai.“"},
      // After "ab" or "seit" a day and month without dots are a date only before a small word.
      {"Ab 1.4 gilt es, seit 12.10 ist es so.", "Ab erstem April gilt es, seit zwölftem Oktober ist es so."},
      {"Seit 1.4 Jahren, ab 3.5 bis 4.5 und", "Seit 1.4 Jahren, ab 3.5 bis vierten Mai und"},
  });
}

// The name before the numeral decides both the article and that an ordinal is meant: "Elisabeth"
// takes "die", "Heinrich" takes "der", and after "Kapitel" the numeral is a cardinal. The
// numeral's dot is optional, as "Ludwig XIV" shows. In mid-sentence it is dropped, but at the end
// of the text the same dot also closes the sentence and has to survive.
TEST(GermanGrammarTest, RulersAreNumberedWithTheArticle) {
  expectGerman({
      {"Heinrich VIII. war König.", "Heinrich der Achte war König."},
      {"Das war Heinrich VIII.", "Das war Heinrich der Achte."},
      {"Ludwig XIV regierte 72 Jahre.", "Ludwig der Vierzehnte regierte zweiundsiebzig Jahre."},
      {"Elisabeth II. starb 2022.", "Elisabeth die Zweite starb zweitausendzweiundzwanzig."},
      {"Papst Benedikt XVI. trat zurück.", "Papst Benedikt der Sechzehnte trat zurück."},
      {"Benedikt XVI., später", "Benedikt der Sechzehnte, später"},
      {"Kapitel IV beginnt.", "Kapitel vier beginnt."},
      // C, D, L and M alone are letters; V alone is still a numeral.
      {"Vitamin C, Größe M, Typ D und Kapitel V.", "Vitamin C, Größe M, Typ D und Kapitel fünf."},
      // "auf X" is the service; elsewhere X is still ten.
      {"Er postet auf X, liest Kapitel X.", "Er postet auf X, liest Kapitel zehn."},
      {"Auf X? Auf III!", "Auf X? Auf drei!"},
  });
}

// Leading zeros are spoken, and the spaces and slash between digit groups leave no word behind.
// "Tel." expands to "Telefon" but keeps its colon. The plus sign is spoken, and the country code
// after it is read as single digits too, "vier neun" rather than "neunundvierzig".
TEST(GermanGrammarTest, TelephoneNumbersAreReadDigitByDigit) {
  expectGerman({
      {"Ruf 030 1234567 an.", "Ruf null drei null eins zwei drei vier fünf sechs sieben an."},
      {"Tel.: 0171/123456", "Telefon: null eins sieben eins eins zwei drei vier fünf sechs"},
      {"Ruf +49 30 1234567!", "Ruf plus vier neun drei null eins zwei drei vier fünf sechs sieben!"},
  });
}

// A unit after a range is spoken once, after the second number, whereas clock times carry their
// own "Uhr" on both sides. "CD" is made of Roman digits (it would be 400) yet must stay letters. A
// leading zero changes how a code is read: "0815" goes digit by digit, the 320 of "A320" as a
// cardinal.
TEST(GermanGrammarTest, RangesRomanNumeralsSerialCodesAndAbbreviations) {
  expectGerman({
      {"Von 10-20 km.", "Von zehn bis zwanzig Kilometer."},
      {"Offen 9–17 Uhr, 10:00-12:00.", "Offen neun bis siebzehn Uhr, zehn Uhr bis zwölf Uhr."},
      {"Ludwig XIV, Kapitel Ⅳ.", "Ludwig der Vierzehnte, Kapitel vier."},
      {"Er sagte „5“ und »6«.", "Er sagte „fünf“ und »sechs«."},
      {"Ein CD und DVD.", "Ein CD und DVD."},
      {"Der A320, COVID-19 und 5G.", "Der A dreihundertzwanzig, COVID neunzehn und fünf G."},
      {"Code 0815-X", "Code null acht eins fünf X"},
      {"z. B. Nr. 5, Dr. Müller usw., ca. 3 h",
       "zum Beispiel Nummer fünf, Doktor Müller und so weiter, circa drei Stunden"},
      {"Schreib an info@beispiel.de.", "Schreib an info ät beispiel Punkt de."},
  });
}

// Without an article the noun picks the strong ending; after an article or a preposition
// with one the weak one; a number written with its case ending keeps it.
TEST(GermanGrammarTest, OrdinalsDeclineByArticleCaseAndGender) {
  // After "ein" the noun's gender shows in the ending: neuter "viertes Mal", masculine "dritter
  // Platz". Written endings win over the article, so "am 7tem" gives "siebtem" although "am" alone
  // would give "siebten". The dot has two roles: "Es waren 5. Dann" is a cardinal and a full stop,
  // but after "am" the same "5." is an ordinal and the full stop is still kept. The hyphen in
  // "Dann-Klausel" makes that word a noun, so there the dot belongs to the ordinal.
  expectGerman({
      {"Zum 5. Mal!", "Zum fünften Mal!"},
      {"Sie belegte den 2. Platz.", "Sie belegte den zweiten Platz."},
      {"Er wohnt im 2. Stock.", "Er wohnt im zweiten Stock."},
      {"Sie geht in der 3. Klasse.", "Sie geht in der dritten Klasse."},
      {"Das war ein 4. Mal, ein 3. Platz", "Das war ein viertes Mal, ein dritter Platz"},
      {"Er feiert 100. Geburtstag.", "Er feiert hundertster Geburtstag."},
      {"Nach dem 7. kam keiner.", "Nach dem siebten kam keiner."},
      {"Er kam am 2.", "Er kam am zweiten."},
      {"Das ist der 1.", "Das ist der erste."},
      {"Der 1000. Besucher", "Der tausendste Besucher"},
      {"Ab dem 1000. Besucher, mit dem 3. Schritt.", "Ab dem tausendsten Besucher, mit dem dritten Schritt."},
      {"Er kam am 7tem Tag, am 20sten Mai.", "Er kam am siebtem Tag, am zwanzigsten Mai."},
      // Before a word that opens a sentence and is no noun, the dot ends the sentence.
      {"Es waren 5. Dann ging er.", "Es waren fünf. Dann ging er."},
      {"Er kam am 5. Dann ging er.", "Er kam am fünften. Dann ging er."},
      {"Es sind 12. Wir gehen.", "Es sind zwölf. Wir gehen."},
      {"Die 5. Dann-Klausel", "Die fünfte Dann-Klausel"},
  });
}

// Months written in lower case come out capitalised. A two-digit month is enough for a date
// without an article, as in "14.07", but "2.3" needs "am", "vom" or "zum" before it; "2.3 Meter"
// therefore passes through with its digits unchanged. In the year-first form the month is spoken
// before the year.
TEST(GermanGrammarTest, DatesWithLowerCaseMonthsShortFormsAndYearMonths) {
  expectGerman({
      {"12. mai", "zwölfter Mai"},
      {"Am 1. märz 2021.", "Am ersten März zweitausendeinundzwanzig."},
      {"Frist: 14.07, dann 3.10.", "Frist: vierzehnter Juli, dann dritter Oktober."},
      {"Am 3.5. kommt er.", "Am dritten Mai kommt er."},
      // After an article a month of one digit needs no dot; elsewhere "3.5" is no date.
      {"Am 2.3 ist es zu.", "Am zweiten März ist es zu."},
      {"Vom 2.3 bis zum 5.4 offen.", "Vom zweiten März bis zum fünften April offen."},
      {"Termin am 2.3 um 10 Uhr.", "Termin am zweiten März um zehn Uhr."},
      {"Er misst 2.3 Meter.", "Er misst 2.3 Meter."},
      {"Stand: 1999-12", "Stand: Dezember neunzehnhundertneunundneunzig"},
  });
}

// The same digits have two readings: 1871 as a year is "achtzehnhundert…", 1500 before "€" is
// "eintausendfünfhundert". The unit has to be seen past a whole range, so in "1200-1500 km" both
// ends become quantities, while "1914-18" stays a pair of years with a short second half.
TEST(GermanGrammarTest, YearsOutsideDatesAreReadInHundreds) {
  expectGerman({
      {"Im Jahr 1990 fiel die Mauer.", "Im Jahr neunzehnhundertneunzig fiel die Mauer."},
      {"Seit 1871 gilt es.", "Seit achtzehnhunderteinundsiebzig gilt es."},
      {"1848 gegründet.", "achtzehnhundertachtundvierzig gegründet."},
      {"Der Krieg 1914-18.", "Der Krieg neunzehnhundertvierzehn bis achtzehn."},
      // A unit or a currency after it makes the number a quantity.
      {"Um 1500 € und bis 1200 km", "Um eintausendfünfhundert Euro und bis eintausendzweihundert Kilometer"},
      {"Nur 1200-1500 km", "Nur eintausendzweihundert bis eintausendfünfhundert Kilometer"},
  });
}

// Once seconds are written, minutes and seconds are named, and a one becomes "eine Minute" or
// "eine Sekunde"; without seconds the minutes stay a bare number. Leading zeros are not spoken. In
// the dotted rows "Uhr" follows, which separates a time such as "9.45" from a day and month.
TEST(GermanGrammarTest, TimesWithHour24SecondsAndADot) {
  expectGerman({
      {"Um 24:30 Uhr.", "Um vierundzwanzig Uhr dreißig."},
      {"Um 07:05:40 Uhr.", "Um sieben Uhr fünf Minuten vierzig Sekunden."},
      {"Genau 01:01:01 Uhr", "Genau ein Uhr eine Minute eine Sekunde"},
      {"Ab 9.45 Uhr, bis 23.59 Uhr.", "Ab neun Uhr fünfundvierzig, bis dreiundzwanzig Uhr neunundfünfzig."},
  });
}

// German uses the long scale: "Billion" is 10^12 and "Billiarde" is 10^15. So 5300000000000000
// splits into 5 times 10^15 and 300 times 10^12. A scale word written in lower case is
// capitalised, and the currency follows it.
TEST(GermanGrammarTest, BillionsAndBilliards) {
  expectGerman({
      {"Es sind 2000000000000 Sterne.", "Es sind zwei Billionen Sterne."},
      {"1000000000000", "eine Billion"},
      {"5300000000000000", "fünf Billiarden dreihundert Billionen"},
      {"Schulden: 2 billionen €", "Schulden: zwei Billionen Euro"},
  });
}

// Currencies take the number in their gender; units come from a full table in any case.
TEST(GermanGrammarTest, CurrencyAndUnitTables) {
  // Letter case cannot simply be ignored: "3 SEK" is money and "3 sek" is seconds, although "kwh"
  // and "Kg" must match their usual spellings. A unit that begins with a slash has no upper part,
  // so "12 /km²" starts directly with "pro".
  expectGerman({
      {"Nur 1 kr!", "Nur eine Krone!"},
      {"Es kostet 3 SEK, 1 ₹ oder 20 ₽.", "Es kostet drei Kronen, eine Rupie oder zwanzig Rubel."},
      {"Das macht 1 £ und 5 ¥.", "Das macht ein Pfund und fünf Yen."},
      {"Wir verbrauchen 5 kwh und 1 kWh.", "Wir verbrauchen fünf Kilowattstunden und eine Kilowattstunde."},
      {"Er ist 6 ft groß, wiegt 3 Kg.", "Er ist sechs Fuß groß, wiegt drei Kilogramm."},
      {"Dichte: 12 /km²", "Dichte: zwölf pro Quadratkilometer"},
      {"Mit 12 mph und 100 µg", "Mit zwölf Meilen pro Stunde und einhundert Mikrogramm"},
      {"Es waren 3 sek lang.", "Es waren drei Sekunden lang."},
  });
}

// The comma is a decimal mark even with three digits behind it, so "€7,500" is seven euros fifty,
// not seven thousand five hundred. The cents form works only while the third digit is zero;
// "€4,125" falls back to a decimal with the currency at the end. With a scale word the currency
// moves behind it.
TEST(GermanGrammarTest, MoneyDecimalsAndScaleWords) {
  expectGerman({
      {"Für €7,500 und $3,0", "Für sieben Euro fünfzig Cent und drei Dollar"},
      {"Genau €4,125.", "Genau vier Komma eins zwei fünf Euro."},
      {"Es kostet €3 millionen.", "Es kostet drei Millionen Euro."},
      {"Das sind 4 millionen km", "Das sind vier Millionen Kilometer"},
  });
}

// A whole number followed by 1/2 fuses into one word, so "4 1/2" must not come out as a cardinal
// and a separate fraction. Before a unit a decimal keeps "eins", as in "eins Komma fünf
// Kilogramm", unlike the inflected "ein" of a whole one.
TEST(GermanGrammarTest, MixedNumbersAndDecimalsBeforeUnits) {
  expectGerman({
      {"Es dauert 4 1/2 Stunden.", "Es dauert viereinhalb Stunden."},
      {"Nimm 1 1/2 Tassen.", "Nimm eineinhalb Tassen."},
      {"Es sind 1,5 kg.", "Es sind eins Komma fünf Kilogramm."},
      {"Nur 3/250 davon", "Nur drei Zweihundertfünfzigstel davon"},
  });
}

// The at sign has two readings: opening a handle it is "at" and the name is spelled letter by
// letter, inside an e-mail address it is "ät" and the parts stay words. A dot within a name or
// address is "Punkt", one at the end is the sentence's. Two commas in "4,5,6" make a list, not a
// decimal, and its commas are kept without spaces.
TEST(GermanGrammarTest, HandlesCompoundsAddressesTitlesAndLists) {
  expectGerman({
      {"Folge @anna!", "Folge at a n n a!"},
      {"Folge @name.me heute.", "Folge at n a m e Punkt m e heute."},
      {"Mein Handle ist @hans_meier.", "Mein Handle ist at h a n s Unterstrich m e i e r."},
      {"Schreib an hans.meier@gmx.net!", "Schreib an hans Punkt meier ät gmx Punkt net!"},
      {"Folge @anna.", "Folge at a n n a."},
      {"Eine 3-D-Brille am 4K-Monitor", "Eine drei-D-Brille am vier-K-Monitor"},
      {"Besuche beispiel.de.", "Besuche beispiel Punkt de."},
      {"www.beispiel.de/suche?q=katze",
       "w w w Punkt beispiel Punkt de Schrägstrich suche Fragezeichen q gleich katze"},
      {"Mr. Smith und Mrs. Müller", "Mister Smith und Misses Müller"},
      {"Ruf +49301234567 an.", "Ruf plus vier neun drei null eins zwei drei vier fünf sechs sieben an."},
      {"Die Zahlen 4,5,6.", "Die Zahlen vier,fünf,sechs."},
  });
}

// A country code with "+" or "00", the trunk zero in brackets, the area code apart.
TEST(GermanGrammarTest, InternationalNumbersWithTheAreaCodeApart) {
  // Brackets and spaces vanish but the digits inside the brackets are all spoken, the trunk zero
  // included. A leading "00" is read as two zeros and not turned into "plus". The subscriber
  // number may itself be split into pairs, which must not become cardinals such as "zwölf".
  expectGerman({
      {"Ruf +49 (0)40 5556677 an.",
       "Ruf plus vier neun null vier null fünf fünf fünf sechs sechs sieben sieben an."},
      {"Tel. +49 (0) 621 98765", "Telefon plus vier neun null sechs zwei eins neun acht sieben sechs fünf"},
      {"Nummer: 0049 152 7654321.",
       "Nummer: null null vier neun eins fünf zwei sieben sechs fünf vier drei zwei eins."},
      {"Fax +49 711/246810", "Fax plus vier neun sieben eins eins zwei vier sechs acht eins null"},
      {"Ruf +49 (30) 1234567 an.", "Ruf plus vier neun drei null eins zwei drei vier fünf sechs sieben an."},
      {"Ruf +49 (89) 12 34 56 an.", "Ruf plus vier neun acht neun eins zwei drei vier fünf sechs an."},
  });
}

// Imperial units read their German names; "in" stays the preposition.
TEST(GermanGrammarTest, ImperialUnits) {
  // "in" is the risky unit, because "5 in Köln" has to keep the preposition; only feet before it
  // or a screen word after it make it inches. Foot and inch marks likewise need both numbers, so
  // the quoted '5' keeps its quotes. The decimal point is accepted here because of the unit: "26.2
  // mi" is read with "Komma", "2.3 Meter" stays untouched.
  expectGerman({
      {"Er trank 2 pt und 1 qt.", "Er trank zwei Pint und ein Quart."},
      {"Er schwamm 100 yds, dann 1 yd.", "Er schwamm einhundert Yard, dann ein Yard."},
      {"Er wiegt 180 lb und ist 5 ft 11 in groß.",
       "Er wiegt einhundertachtzig Pfund und ist fünf Fuß elf Zoll groß."},
      // Feet and inches by their marks; an imperial measure's English decimal point.
      {"Er ist 5'11\" groß, sie 6′2″.", "Er ist fünf Fuß elf Zoll groß, sie sechs Fuß zwei Zoll."},
      {"Er lief 26.2 mi, wog 180.5 lbs.",
       "Er lief sechsundzwanzig Komma zwei Meilen, wog einhundertachtzig Komma fünf Pfund."},
      {"Er sagte '5' und misst 2.3 Meter.", "Er sagte 'fünf' und misst 2.3 Meter."},
      {"Eine Dose hat 12 fl oz, eine Probe 1 fl oz.",
       "Eine Dose hat zwölf Flüssigunzen, eine Probe eine Flüssigunze."},
      {"Die Farm hat 300 ac, das Haus 950 sq ft.",
       "Die Farm hat dreihundert Acres, das Haus neunhundertfünfzig Quadratfuß."},
      {"Ein 32 inch Fernseher, 7 ft hoch.", "Ein zweiunddreißig Zoll Fernseher, sieben Fuß hoch."},
      {"Wir waren 5 in Köln.", "Wir waren fünf in Köln."},
      // Before a screen "in" is the inch; before other words the preposition.
      {"Ein 12 in Display, 27 in Monitor, 5 in der Küche.",
       "Ein zwölf Zoll Display, siebenundzwanzig Zoll Monitor, fünf in der Küche."},
      // After feet, "in" is the inches.
      {"Er ist 6 ft 2 in groß, 6 ft in Köln.", "Er ist sechs Fuß zwei Zoll groß, sechs Fuß in Köln."},
      {"Es sind 3 ft², 20 sq in und 4 cu ft.",
       "Es sind drei Quadratfuß, zwanzig Quadratzoll und vier Kubikfuß."},
  });
}

}  // namespace
}  // namespace text_processing::testing
