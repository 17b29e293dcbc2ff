// The Spanish grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

// Fixes the language code, so a case below is just the written sentence and its expected reading.
void expectSpanish(const std::vector<GrammarCase>& cases) { expectReadings("es", cases); }

// Spaces and dots group alike: 1 000 and 1.000 are both "mil". "80s" appears twice in one sentence
// to show that the word before it decides between the decade and eighty seconds.
TEST(SpanishGrammarTest, CardinalsInAnyGrouping) {
  expectSpanish({
      {"Hay 1 000 personas.", "Hay mil personas."},
      {"Hay 1.000, o 2 500 000.", "Hay mil, o dos millones quinientos mil."},
      {"¿Son 31?", "¿Son treinta y uno?"},
      // After "los" or "años" a round decade with an "s" is the decade.
      {"En los 80s y los años 1960s, corre 80s.",
       "En los ochenta y los años mil novecientos sesenta, corre ochenta segundos."},
  });
}

// Most denominators here add "-avo" to the cardinal fused into one word, so 32 gives
// "treintaidosavo", while 3 and 100 have words of their own. A numerator above one makes the
// plural: 1/12 is "un doceavo", 3/11 "tres onceavos".
TEST(SpanishGrammarTest, FractionsFollowTheSpellingOfPartitives) {
  expectSpanish({
      {"Un 1/11.", "Un un onceavo."},
      {"Son 3/11, 1/12 y 5/16.", "Son tres onceavos, un doceavo y cinco dieciseisavos."},
      {"Queda 1/20 (o 1/21).", "Queda un veinteavo (o un veintiunavo)."},
      {"Son 2/30 y 1/32!", "Son dos treintavos y un treintaidosavo!"},
      {"Es 1/3, 2/3 o 1/100.", "Es un tercio, dos tercios o un centésimo."},
  });
}

// The letters after the number choose gender, plural and short form: "1.er" is "primer", "2.as" is
// "segundas". The dot inside "1.er" belongs to the ordinal, while the one after "2ª" ends the
// sentence and stays.
TEST(SpanishGrammarTest, OrdinalsAndDecimals) {
  expectSpanish({
      {"Quedó 1º, ella 2ª.", "Quedó primero, ella segunda."},
      {"El 1.er piso.", "El primer piso."},
      {"Los 1.os, las 2.as y los 21os.", "Los primeros, las segundas y los vigesimoprimeros."},
      {"Son 3,5.", "Son tres coma cinco."},
  });
}

// Codes work in either case and on either side of the amount. A zero whole part is silent when
// cents follow, so 0,99 € is only "noventa y nueve céntimos"; with no cents the zero is spoken, as
// in "cero euros".
TEST(SpanishGrammarTest, MoneyWithSymbolsAndCodesAgrees) {
  expectSpanish({
      {"Cuesta 5 CHF.", "Cuesta cinco francos suizos."},
      {"Cuesta 1 USD, o 21 EUR.", "Cuesta un dólar, o veintiún euros."},
      {"¿Son 3 €?", "¿Son tres euros?"},
      {"Son 0,99 €, 0,01 £ o 0 €.", "Son noventa y nueve céntimos, un penique o cero euros."},
      {"Son 200 £ (y 1 £).", "Son doscientas libras (y una libra)."},
      {"Pagó usd 2,50.", "Pagó dos dólares cincuenta centavos."},
  });
}

// The unit's gender reaches back into the number: 21 km takes "veintiún", 1 h takes "una" and 200
// t takes "doscientas". "hs" reads as hours both for a length and after "a las".
TEST(SpanishGrammarTest, MeasuresAgreeWithTheirUnits) {
  expectSpanish({
      {"Corrió 21 km en 1 h.", "Corrió veintiún kilómetros en una hora."},
      {"Tardó 3 h y 30 min.", "Tardó tres horas y treinta minutos."},
      {"Tardó 3 hs, llegó a las 20 hs.", "Tardó tres horas, llegó a las veinte horas."},
      {"Pesa 1 t, o 200 t.", "Pesa una tonelada, o doscientas toneladas."},
      {"Un piso de 80 m², al 5 %.", "Un piso de ochenta metros cuadrados, al cinco por ciento."},
  });
}

// Day 1 is "primero", other days are cardinals. Minutes 30 become "media" and 00 "en punto". The
// last dot of "p. m." is consumed with the abbreviation, so that reading ends without a full stop.
TEST(SpanishGrammarTest, DatesAndTimes) {
  expectSpanish({
      {"El 1 de enero de 2024.", "El primero de enero de dos mil veinticuatro."},
      {"El 25/12/2024, a las 10:30.",
       "El veinticinco de diciembre de dos mil veinticuatro, a las diez y media."},
      {"A las 9:00 p. m.", "A las nueve en punto de la noche"},
  });
}

// The grouping leaves no trace: 612 34 56 78 and 612345678 give the same nine digits. The plus of
// a country code is spoken as "más".
TEST(SpanishGrammarTest, TelephoneNumbersAreReadDigitByDigit) {
  expectSpanish({
      {"Llama al 912 345 678.", "Llama al nueve uno dos tres cuatro cinco seis siete ocho."},
      {"O al 612 34 56 78, o al 612345678.",
       "O al seis uno dos tres cuatro cinco seis siete ocho, o al seis uno dos tres cuatro cinco seis siete "
       "ocho."},
      {"Llama al +34 912 345 678.",
       "Llama al más tres cuatro nueve uno dos tres cuatro cinco seis siete ocho."},
  });
}

// "Siglo" takes a cardinal, a ruler an ordinal that agrees with the name, as in "Isabel segunda",
// yet XIII after a name is "trece". "CD" is made of numeral letters and still stays as written.
// "etc." takes its final dot with it, unlike the address at the end.
TEST(SpanishGrammarTest, RangesRomanNumeralsSerialCodesAndAbbreviations) {
  expectSpanish({
      {"De 10-20 km.", "De diez a veinte kilómetros."},
      {"El siglo XXI, Felipe VI y Juan Pablo II.", "El siglo veintiuno, Felipe sexto y Juan Pablo segundo."},
      {"Carlos V, Alfonso XIII e Isabel II.", "Carlos quinto, Alfonso trece e Isabel segunda."},
      {"Dijo «5» y “6”.", "Dijo «cinco» y “seis”."},
      {"El CD y el DVD.", "El CD y el DVD."},
      {"El A320, la COVID-19.", "El A trescientos veinte, la COVID diecinueve."},
      {"El Sr. García, la Dra. López, etc.", "El señor García, la doctora López, etcétera"},
      {"Vive en EE. UU., p. ej. aquí.", "Vive en Estados Unidos, por ejemplo aquí."},
      {"Escribe a ana@correo.es.", "Escribe a ana arroba correo punto es."},
  });
}

// The case of the code carries over to a place name: "hkd" gives "hong kong", "HKD" gives "Hong
// Kong". In 10-20 € the currency is spoken once, after the second number. A sign before the
// amount, as in $2.50, moves behind it.
TEST(SpanishGrammarTest, MoneyInEveryCurrencyAgreesWithItsGender) {
  expectSpanish({
      {"Son 8 ₩ y 1 ₡.", "Son ocho wones y un colón."},
      {"Pagó 21 rs, o 25 hkd.", "Pagó veintiuna rupias, o veinticinco dólares de hong kong."},
      {"Pagó 25 HKD.", "Pagó veinticinco dólares de Hong Kong."},
      {"Cuesta 13usd, o usd13.", "Cuesta trece dólares, o trece dólares."},
      {"Eran 21 ptas y 21 peniques.", "Eran veintiuna pesetas y veintiún peniques."},
      {"Son 2,01 £.", "Son dos libras un penique."},
      {"Cuesta $2.50.", "Cuesta dos dólares cincuenta centavos."},
      {"Son 21 dólares y 1 peso.", "Son veintiún dólares y un peso."},
      {"Cuesta 10-20 €.", "Cuesta diez a veinte euros."},
      // The quetzal's "Q" before an amount apart from it; glued it is a quarter.
      {"Cuesta Q 50, o Q 1,50 en el Q1.",
       "Cuesta cincuenta quetzales, o un quetzal cincuenta centavos en el Q uno."},
  });
}

// "De" follows an amount ending in "millón" or "millones" but not "mil", hence "cinco mil euros".
// In "$3 millones" the sign has to pass over the scale word as well: "tres millones de dólares".
TEST(SpanishGrammarTest, MoneyWithAScaleWordTakesDe) {
  expectSpanish({
      {"Son 1 000 000 € en total.", "Son un millón de euros en total."},
      {"Ganó $3 millones, o 2,5 millones de €.",
       "Ganó tres millones de dólares, o dos coma cinco millones de euros."},
      {"Vale 5 mil euros.", "Vale cinco mil euros."},
  });
}

// Denominators such as 250 and 120 fall back to "sobre" with two cardinals, where a numerator of 1
// is the full "uno". 200, 1000, 3000 and a spaced 10 000 have one-word forms. The single character
// ⅓ and the fraction slash read like a plain slash.
TEST(SpanishGrammarTest, FractionsOfAnyDenominator) {
  expectSpanish({
      {"Es 3/250 o 1/120.", "Es tres sobre doscientos cincuenta o uno sobre ciento veinte."},
      {"Son 7/1000 y 1/3000.", "Son siete milésimos y un tresmilésimo."},
      {"Son 3/10 000 y 1/200.", "Son tres diezmilésimos y un ducentésimo."},
      {"Añade ⅓ de taza y ⅗ de otra.", "Añade un tercio de taza y tres quintos de otra."},
      {"Es 1⁄3.", "Es un tercio."},
      {"Da -1/250.", "Da menos uno sobre doscientos cincuenta."},
  });
}

// The sign is spoken once, before the whole part. With a unit the half agrees with it, and so does
// a whole part of 1: 1 1/2 h is "una y media horas", while metres take "medio".
TEST(SpanishGrammarTest, MixedNumbersTakeY) {
  expectSpanish({
      {"Come 4 2/3 o 2½.", "Come cuatro y dos tercios o dos y medio."},
      {"Bajó a -4 2/3.", "Bajó a menos cuatro y dos tercios."},
      {"Mide 2 1/2 m y tarda 1 1/2 h.", "Mide dos y medio metros y tarda una y media horas."},
  });
}

// Raised letters, plain letters and endings such as "ra" or "to" all select the form. A dot that
// groups thousands must not be taken for the ordinal's dot: 1.300.º reads like 1300.º.
TEST(SpanishGrammarTest, OrdinalsInEveryFormAgreeWithTheirMarker) {
  expectSpanish({
      {"Fue el 23.ᵉʳ aniversario.", "Fue el vigesimotercer aniversario."},
      {"Llegó 3ra, él 2do y 4to.", "Llegó tercera, él segundo y cuarto."},
      {"El 1300.º y el 1.300.º.", "El milésimo tricentésimo y el milésimo tricentésimo."},
      {"La 2.000.ª y la 21ª.", "La dosmilésima y la vigesimoprimera."},
      {"El 1.ᵉʳ día y el 1er premio.", "El primer día y el primer premio."},
  });
}

// A dotted pair is a time because of its surroundings, "a las" before 18.45 or "h" after 9.30.
// Three parts are read with their units, as 7:15:20 shows. The afternoon marker gives "tarde" at 7
// and "noche" at 11:45. Zone letters are spelled in the case they were written.
TEST(SpanishGrammarTest, TimesWithDotsSecondsSuffixesAndZones) {
  expectSpanish({
      {"Sale a las 18.45, o 9.30 h.", "Sale a las dieciocho y cuarenta y cinco, o nueve y media."},
      {"Duró 7:15:20.", "Duró siete horas quince minutos y veinte segundos."},
      {"Llegó a las 08h10m, o a las 24:00.", "Llegó a las ocho y diez, o a las veinticuatro en punto."},
      {"A las 7 pm, o a las 11:45 p.m. y",
       "A las siete de la tarde, o a las once y cuarenta y cinco de la noche y"},
      {"A las 18:00 utc-5, o 10:00 CET.", "A las dieciocho u t c menos cinco, o diez C E T."},
      // "m." after "las" is the meridian's noon; after a length it stays metres.
      {"A las 12 m. o a las 12:30 m. y", "A las doce del mediodía o a las doce y media del mediodía y"},
      {"Mide 12 m. y", "Mide doce metros. y"},
  });
}

// A decimal point is spoken "punto", whereas a comma is "coma". Case separates units from other
// codes: "kgs" is kilograms but "KGS" a currency, and "cv" is horsepower but "CV" stays. "Ha"
// after "artículo 3" is left as a word.
TEST(SpanishGrammarTest, UnitsAgreeAndReadRates) {
  expectSpanish({
      {"Va a 60 mph, o a 1 mph.", "Va a sesenta millas por hora, o a una milla por hora."},
      {"Hace -3° c.", "Hace menos tres grados centígrados."},
      {"Corre a 10 m/s durante 30 seg y", "Corre a diez metros por segundo durante treinta segundos y"},
      {"Baja a 5 MB/s, y 240 mph.",
       "Baja a cinco megabytes por segundo, y doscientas cuarenta millas por hora."},
      // A decimal point before a unit; a grouped thousand and a time with "h" are no decimals.
      {"Mide 2.5 m y pesa 7.15kg.", "Mide dos punto cinco metros y pesa siete punto uno cinco kilogramos."},
      {"Sube -0.5 %, 1.25 l y", "Sube menos cero punto cinco por ciento, un punto dos cinco litros y"},
      {"Hay 2.500 m y sale a las 9.30 h.", "Hay dos mil quinientos metros y sale a las nueve y media."},
      {"Tardó 2.5 h y", "Tardó dos punto cinco horas y"},
      // Units of engines, pressure and screens, and plurals written as abbreviations.
      {"Un motor de 90 cv a 2 bar, 3 kgs y 1/2 hrs y",
       "Un motor de noventa caballos de vapor a dos bares, tres kilogramos y media hora y"},
      {"Son 5 ppm, 60 fps, 25 m2 y 1013 hPa.",
       "Son cinco partes por millón, sesenta fotogramas por segundo, veinticinco metros cuadrados y mil "
       "trece "
       "hectopascales."},
      // Words and codes that are no unit after a number.
      {"El artículo 3 ha cambiado, envió 3 CV y paga 3 KGS.",
       "El artículo tres ha cambiado, envió tres CV y paga tres soms kirguises."},
  });
}

// The neighbours settle the short ones: "d." before a name is "don", "d.C." after a year is
// "después de Cristo", "c/" is "calle", and the "C." before "Pérez" stays an initial.
TEST(SpanishGrammarTest, AbbreviationsInAnyCase) {
  expectSpanish({
      {"Vino la dra. garcía con la sra. lópez.", "Vino la doctora garcía con la señora lópez."},
      {"Vive en av. juárez, c/ mayor.", "Vive en avenida juárez, calle mayor."},
      {"Las ff. aa. y los RR. HH. y", "Las fuerzas armadas y los recursos humanos y"},
      {"En el 500 a. C. y el 300 d.C. y",
       "En el quinientos antes de Cristo y el trescientos después de Cristo y"},
      {"El d. juan, D. Pedro y C. Pérez.", "El don juan, don Pedro y C. Pérez."},
  });
}

// Before a noun the numeral is an ordinal agreeing with it: "tercer congreso", "segunda guerra",
// "terceros juegos". After "año" it is a cardinal: mcmxcii is 1000 + 900 + 90 + 2, or 1992. "Vi"
// and "mi" use numeral letters too, and without such a context they stay words.
TEST(SpanishGrammarTest, RomanNumeralsReadByTheirContext) {
  expectSpanish({
      {"En el siglo xvi y los siglos xv y xvi.", "En el siglo dieciséis y los siglos quince y dieciséis."},
      {"Con felipe ii, isabel ii y alfonso xiii.", "Con felipe segundo, isabel segunda y alfonso trece."},
      {"Fue el III congreso.", "Fue el tercer congreso."},
      {"Tras la II guerra y los III juegos.", "Tras la segunda guerra y los terceros juegos."},
      {"Desde el año mcmxcii.", "Desde el año mil novecientos noventa y dos."},
      {"Lo vi y te di mi CD.", "Lo vi y te di mi CD."},
  });
}

// Digits in a handle are read one by one, so "22" is "dos dos". A domain needs no scheme in front
// of it, and the sentence's dot is not taken as part of it. In the full address the scheme is
// spelled by letter and each mark is named.
TEST(SpanishGrammarTest, HandlesAndBareDomains) {
  expectSpanish({
      {"Sígueme en @maria22.", "Sígueme en arroba maria dos dos."},
      {"Visita tienda.mx.", "Visita tienda punto mx."},
      {"Abre https://web.com/a|b^c ya.",
       "Abre h t t p s dos puntos barra barra web punto com barra a barra vertical b acento circunflejo c "
       "ya."},
  });
}

// The scale steps by a million: 7 with twelve zeros is "siete billones" and 1 with eighteen zeros
// "un trillón". Before "millones", 21 shortens to "veintiún".
TEST(SpanishGrammarTest, LongScaleAndUnBeforeMillon) {
  expectSpanish({
      {"Hay 7 000 000 000 000 estrellas.", "Hay siete billones estrellas."},
      {"Hay 1 000 000 000 000 000 000.", "Hay un trillón."},
      {"Vino 1 millón de personas, y 21 millones.", "Vino un millón de personas, y veintiún millones."},
  });
}

// 14.07.1989 has the dots of a grouped number, but its groups of two digits and the final year
// make it a date. The dot of "ene." or "lun." disappears with the abbreviation, and "ENERO" comes
// out in small letters.
TEST(SpanishGrammarTest, NumericAndAbbreviatedDates) {
  expectSpanish({
      {"El 14.07.1989.", "El catorce de julio de mil novecientos ochenta y nueve."},
      {"El 15 ene. 2024.", "El quince de enero de dos mil veinticuatro."},
      {"El lun. 3 de mayo.", "El lunes tres de mayo."},
      {"El 1º de mayo.", "El primero de mayo."},
      {"El 5 de ENERO.", "El cinco de enero."},
  });
}

TEST(SpanishGrammarTest, TelephonesAddressesMathAndCodes) {
  expectSpanish({
      {"Es 192.168.1.1.", "Es ciento noventa y dos punto ciento sesenta y ocho punto uno punto uno."},
      {"Llama al 5555-1234, o al 555-1234.",
       "Llama al cinco cinco cinco cinco uno dos tres cuatro, o al cinco cinco cinco uno dos tres cuatro."},
      {"Entre 1990-2000.", "Entre mil novecientos noventa a dos mil."},
      {"Llama al +34612345678.", "Llama al más tres cuatro seis uno dos tres cuatro cinco seis siete ocho."},
      {"Llama al (+34) 612 345 678.",
       "Llama al más tres cuatro seis uno dos tres cuatro cinco seis siete ocho."},
      {"Llama al 1-800-FLORES.", "Llama al uno ocho cero cero FLORES."},
      {"Llama al 0034 912 345 678.",
       "Llama al cero cero tres cuatro nueve uno dos tres cuatro cinco seis siete ocho."},
      {"Y 2 + 2 = 4, o 3 × 4.", "Y dos más dos igual a cuatro, o tres por cuatro."},
      {"El covid-19 y el 4-b.", "El covid diecinueve y el cuatro b."},
  });
}

// A fraction below one puts "de" and a singular unit after it: 3/4 kg is "tres cuartos de
// kilogramo". A half has neither "un" nor "de" and agrees instead, "medio milímetro" but "media
// hora", even when "de" was written, as in "1/2 de kg". A percent sign takes no "de".
TEST(SpanishGrammarTest, FractionsOfAUnitTakeDeAndAHalfAgrees) {
  expectSpanish({
      {"Iba a 3/5 mph.", "Iba a tres quintos de milla por hora."},
      {"Corta 1/2 mm y espera 1/2 h.", "Corta medio milímetro y espera media hora."},
      {"Añade 3/4 kg, ½ l y 7/8 pulg y",
       "Añade tres cuartos de kilogramo, medio litro y siete octavos de pulgada y"},
      {"Baja -2/3 m.", "Baja menos dos tercios de metro."},
      {"Sube 3/4 % o 1/2%, y", "Sube tres cuartos por ciento o medio por ciento, y"},
      {"Es 3/250 mm.", "Es tres sobre doscientos cincuenta mm."},
      {"Recorre 5/8 mi y 1 mi.", "Recorre cinco octavos de milla y una milla."},
      // With the "de" written; a word after it is no unit.
      {"Son 2/3 de km, 1/2 de kg y 3/4 de la tarta.",
       "Son dos tercios de kilómetro, medio kilogramo y tres cuartos de la tarta."},
  });
}

// With a whole part in front, the unit follows directly in the plural, "cuatro y un cincuentavo
// metros", unlike a bare fraction, which takes "de" and the singular.
TEST(SpanishGrammarTest, MixedNumbersWithRoundDenominators) {
  expectSpanish({
      {"Son 3 2/100.", "Son tres y dos centésimos."},
      {"Da 12 7/1000 o 5 3/10.", "Da doce y siete milésimos o cinco y tres décimos."},
      {"Mide 4 1/50 m.", "Mide cuatro y un cincuentavo metros."},
  });
}

// "$US" names the country where a bare "$" does not. "1p" is a penny, but the "p" after a page
// number stays a letter. The digits after a comma decide its role: $1,500.00 has three, so it
// groups and the zero cents are silent, while $2,50 has two and they are cents.
TEST(SpanishGrammarTest, MoreCurrencyCodesAndTheHundredthsByTheirSigns) {
  expectSpanish({
      {"Pagó BOP 1, fr 1 y MK 5.", "Pagó un peso boliviano, un franco y cinco kwachas malauíes."},
      {"Valía 21 IEP o Gs. 5000 y", "Valía veintiuna libras irlandesas o cinco mil guaraníes y"},
      {"Cuesta 7 $, 1$ o 3 $US.", "Cuesta siete dólares, un dólar o tres dólares estadounidenses."},
      {"Cuesta 1p y 21p.", "Cuesta un penique y veintiún peniques."},
      {"Sobran 1 ¢ y 21 cts y", "Sobran un centavo y veintiún céntimos y"},
      {"Ver la pág. 5 p y", "Ver la página cinco p y"},
      // Grouped by commas with the cents after a point, after the sign.
      {"Costó $1,500.00 o $12,345.50 y $2,50.",
       "Costó mil quinientos dólares o doce mil trescientos cuarenta y cinco dólares cincuenta centavos y "
       "dos dólares cincuenta centavos."},
  });
}

// Spaces group both thousands and telephone numbers, so the sizes of the groups matter. 320 320
// can be thousands and stays a cardinal; 555 123 4567 ends in four digits and cannot be. A leading
// zero, as in 012, is spoken.
TEST(SpanishGrammarTest, TelephonesInEveryGroupingAreNeverCardinals) {
  expectSpanish({
      {"Llama al 555 123 4567.", "Llama al cinco cinco cinco uno dos tres cuatro cinco seis siete."},
      {"O al 93 418 27 06,", "O al nueve tres cuatro uno ocho dos siete cero seis,"},
      {"O al 012 345 6789 o al 55 9876 5432.",
       "O al cero uno dos tres cuatro cinco seis siete ocho nueve o al cinco cinco nueve ocho siete seis "
       "cinco "
       "cuatro tres dos."},
      {"Hay 320 320 personas.", "Hay trescientos veinte mil trescientos veinte personas."},
      // A landline grouped 2-3-4, and a trunk code with its zero.
      {"Llama al 91 234 5678, al 011 4123-4567 o al 0341 456 7890.",
       "Llama al nueve uno dos tres cuatro cinco seis siete ocho, al cero uno uno cuatro uno dos tres cuatro "
       "cinco seis siete o al cero tres cuatro uno cuatro cinco seis siete ocho nueve cero."},
      // Grouped by dots in pairs at the end, which neither an address nor thousands write.
      {"Llama al 91.234.56.78 o al 612.34.56.78, no a 192.168.1.1.",
       "Llama al nueve uno dos tres cuatro cinco seis siete ocho o al seis uno dos tres cuatro cinco seis "
       "siete ocho, no a ciento noventa y dos punto ciento sesenta y ocho punto uno punto uno."},
  });
}

TEST(SpanishGrammarTest, AddressesWithAPrefixOrAPortAndDotsThatGroupANumber) {
  expectSpanish({
      {"La red 10.0.0.0/8 y", "La red diez punto cero punto cero punto cero barra ocho y"},
      {"Entra a 172.16.4.20:8080.",
       "Entra a ciento setenta y dos punto dieciséis punto cuatro punto veinte dos puntos ocho mil ochenta."},
      {"Son 3.000.000.000 de granos.", "Son tres mil millones de granos."},
      // Dots that group no thousands join numbers read one by one, as a version is.
      {"La versión 1.2.3, la 2.0 y el 10.0.0.256 y",
       "La versión uno punto dos punto tres, la dos punto cero y el diez punto cero punto cero punto "
       "doscientos "
       "cincuenta y seis y"},
      {"Hay 1.234.567, 12.345 y 1.10.2 a las 18.45.",
       "Hay un millón doscientos treinta y cuatro mil quinientos sesenta y siete, doce mil trescientos "
       "cuarenta "
       "y cinco y uno punto diez punto dos a las dieciocho y cuarenta y cinco."},
  });
}

// The dotted form must give the same reading as the colon: 9.00 is "en punto", 7.30 "y media" and
// 20.15 "y cuarto". "pm" and "PM" are equal, but a spelled zone keeps its case, "G M T" beside "c
// e t".
TEST(SpanishGrammarTest, DottedTimesTakeThePartOfTheDayAndAZone) {
  expectSpanish({
      {"Abre a las 9.00 a. m. y", "Abre a las nueve en punto de la mañana y"},
      {"Sale a las 7.30 pm o a las 11.45 PM y",
       "Sale a las siete y media de la tarde o a las once y cuarenta y cinco de la noche y"},
      {"A las 18.00 GMT y 20.15 cet.", "A las dieciocho G M T y veinte y cuarto c e t."},
  });
}

// The text after the slash decides: a unit makes a rate, so 21/h is "veintiuno por hora" with the
// full "uno", and digits make a fraction, so 24/7 is "veinticuatro séptimos" and not a whole
// number with a part.
TEST(SpanishGrammarTest, BareRatesGluedToANumberAndNoMixedNumberWithoutASpace) {
  expectSpanish({
      {"Fluye a 4,51/s y late 72/min.",
       "Fluye a cuatro coma cinco uno por segundo y late setenta y dos por minuto."},
      {"Son 21/h, o 1/día.", "Son veintiuno por hora, o uno por día."},
      {"Abre 24/7.", "Abre veinticuatro séptimos."},
      {"Come 2½ y 3 ½ kg.", "Come dos y medio y tres y medio kilogramos."},
  });
}

TEST(SpanishGrammarTest, ThinSpacesGroupThousandsAndOneDecimalIsTensOfCents) {
  expectSpanish({
      {"Hay 320\u2009320,22 y", "Hay trescientos veinte mil trescientos veinte coma veintidós y"},
      {"Hay 4\u2009005\u2009120 y 320\u202F320.",
       "Hay cuatro millones cinco mil ciento veinte y trescientos veinte mil trescientos veinte."},
      {"Pagó 320 320,2 € y 1,5 $.",
       "Pagó trescientos veinte mil trescientos veinte euros veinte céntimos y un dólar cincuenta centavos."},
      {"Son 3,0 £ y 2,5 millones de $.", "Son tres libras y dos coma cinco millones de dólares."},
  });
}

// Dots, spaces and capitals in the marker make no difference, even with the last dot missing as in
// "A.M". The hour picks the afternoon word: 4 is "tarde", 9 is "noche". Some zones are spelled,
// others such as PYT and CLST are read by name.
TEST(SpanishGrammarTest, PartsOfTheDayInEveryWritingAndZonesAfterThem) {
  expectSpanish({
      {"Abre a las 8 a m y cierra a las 9 p m.",
       "Abre a las ocho de la mañana y cierra a las nueve de la noche."},
      {"Sale a las 6 A. M., vuelve a las 4 P M,",
       "Sale a las seis de la mañana, vuelve a las cuatro de la tarde,"},
      {"A las 11:20 A.M y luego", "A las once y veinte de la mañana y luego"},
      {"Empieza a las 3 p. m. GMT, o 7 PYT.",
       "Empieza a las tres de la tarde G M T, o siete hora de Paraguay."},
      {"Cierra a las 10:00 EST y abre 6 am CLST.",
       "Cierra a las diez E S T y abre seis de la mañana hora de verano de Chile."},
      {"A las 21:15 msk-1 y", "A las veintiuna y cuarto m s k menos uno y"},
  });
}

// "ART" and "SRT" stay as written when neither a clock nor "hora" is near. After a bare hour the
// "h" is spoken, "catorce horas", but after 10:30 it is silent. An offset loses its leading zero:
// +05:30 is "más cinco treinta".
TEST(SpanishGrammarTest, ZonesDottedOrWithoutAClock) {
  expectSpanish({
      {"Empieza a las 10 G.M.T. y", "Empieza a las diez G M T y"},
      {"Es la hora GMT, o la EST.", "Es la hora G M T, o la E S T."},
      {"A las 8 a.m. (PYT) y", "A las ocho de la mañana (hora de Paraguay) y"},
      {"Con el ART y el SRT.", "Con el ART y el SRT."},
      // Spaced dots, and an offset after the hour's "h", without a clock or with one.
      {"A las 8 E. S. T. o a las 9 g.m.t. y", "A las ocho E S T o a las nueve g m t y"},
      {"Son las 14 h GMT+2, o las 10:30 h UTC-3 y",
       "Son las catorce horas G M T más dos, o las diez y media U T C menos tres y"},
      {"La hora UTC+05:30 rige.", "La hora U T C más cinco treinta rige."},
  });
}

// A month before its day is turned round, "abr. 22" to "veintidós de abril". A full month name
// needs more evidence: "junio 20 alumnos" keeps its order, while "mayo 1, 2020" has a year and
// becomes a date.
TEST(SpanishGrammarTest, DaysAndMonthsWithoutDeOrAbbreviated) {
  expectSpanish({
      {"Nació el 1 enero y murió el 1 de julio.", "Nació el primero de enero y murió el primero de julio."},
      {"Llega el 7 febrero, o el 30 SEPT. y", "Llega el siete de febrero, o el treinta de septiembre y"},
      {"Vence el abr. 22 o el Dic. 1.", "Vence el veintidós de abril o el primero de diciembre."},
      {"En junio 20 alumnos y en mayo 3.", "En junio veinte alumnos y en mayo tres."},
      {"Cerrado el vier. 10 de mayo y el Miérc. 2 de junio.",
       "Cerrado el viernes diez de mayo y el miércoles dos de junio."},
      {"Abre el ju. 4, no el sa. 6.", "Abre el jueves cuatro, no el sábado seis."},
      {"Abre el vie 10 de mayo y el Dom 2, no el mar 3.",
       "Abre el viernes diez de mayo y el domingo dos, no el mar tres."},
      // Without the dot too, but for the abbreviations that are words.
      {"Vence el ago 3, no el set 3 ni en mar 3.", "Vence el tres de agosto, no el set tres ni en mar tres."},
      // After the day as well, with or without a year, and "mar" still a word.
      {"Del 24 dic al 5 ago 2024, no el 3 mar y",
       "Del veinticuatro de diciembre al cinco de agosto de dos mil veinticuatro, no el tres mar y"},
      {"Firmado el abr. 22, 2024 y el mayo 1, 2020.",
       "Firmado el veintidós de abril de dos mil veinticuatro y el primero de mayo de dos mil veinte."},
  });
}

// The letters are expanded after a century or a year, as in "siglo v ac" or "250 aec". In "La ec 3
// y 2 ac" and "La EC" they stay as written. The numeral before an era is still read, so "v" gives
// "cinco".
TEST(SpanishGrammarTest, ErasWrittenWithoutDots) {
  expectSpanish({
      {"Del siglo x ec al siglo xii.", "Del siglo diez era común al siglo doce."},
      {"Hacia el 250 aec, o el siglo v ac y el siglo ii dc.",
       "Hacia el doscientos cincuenta antes de la era común, o el siglo cinco antes de Cristo y el siglo dos "
       "después de Cristo."},
      {"La ec 3 y 2 ac.", "La ec tres y dos ac."},
      {"Desde el 44 ane.", "Desde el cuarenta y cuatro antes de nuestra era."},
      {"La EC y el AEC.", "La EC y el AEC."},
      // In capitals or as "aC" after a year or a century, and dotted without spaces.
      {"Del siglo III AEC al 250 aC y el año 400 e.c. y",
       "Del siglo tres antes de la era común al doscientos cincuenta antes de Cristo y el año cuatrocientos "
       "era común y"},
  });
}

// The currency name agrees with the whole part alone: us$ 1,50 is "un dólar estadounidense" and
// then the cents. The name of the hundredths goes with the currency, "céntimos" for soles. Small
// "mk" after the amount is marks, whereas "MK" before it is kwachas in an earlier test.
TEST(SpanishGrammarTest, SignsOfTheSpanishSpeakingCountriesInSmallLettersBeforeOrAfter) {
  expectSpanish({
      {"Cuesta 3 us$ o us$ 1,50.",
       "Cuesta tres dólares estadounidenses o un dólar estadounidense cincuenta centavos."},
      {"Pagó rd$ 250 y 1 c$.", "Pagó doscientos cincuenta pesos dominicanos y un córdoba."},
      {"Son mx$35 o 2 ar$.", "Son treinta y cinco pesos mexicanos o dos pesos argentinos."},
      {"Cobra s/. 12,40 o 3 $u.", "Cobra doce soles cuarenta céntimos o tres pesos uruguayos."},
      {"Costaba 20 mk o 5 gs.", "Costaba veinte marcos o cinco guaraníes."},
      // The quetzal's sign glued to two digits or to cents; to one digit it is a quarter or a model.
      {"Vale q75 o q2,25 y", "Vale setenta y cinco quetzales o dos quetzales veinticinco centavos y"},
      {"El Q5 y el Q1.", "El Q cinco y el Q uno."},
  });
}

// An offset may stand apart from its zone, as in "gmt -3", and may carry minutes without a word
// between: -4:30 is "menos cuatro treinta". Leading zeros of clock parts are dropped, so 08h05m30s
// begins "ocho horas cinco minutos", but 00 h still needs its "cero".
TEST(SpanishGrammarTest, ZonesByTheirSpanishNamesOffsetsApartAndCompactTimes) {
  expectSpanish({
      {"Sale a las 9:00 a.m. cot y", "Sale a las nueve en punto de la mañana hora de Colombia y"},
      {"A las 20:30 ART y en la hora VET y",
       "A las veinte y media hora de Argentina y en la hora de Venezuela y"},
      {"A las 23:59:59 utc y",
       "A las veintitrés horas cincuenta y nueve minutos y cincuenta y nueve segundos u t c y"},
      {"A las 18:00 gmt -3 y", "A las dieciocho g m t menos tres y"},
      {"A las 7 h gmt-4:30 y", "A las siete horas g m t menos cuatro treinta y"},
      {"Marca 08h05m30s y", "Marca ocho horas cinco minutos y treinta segundos y"},
      {"Abre a las 09 h y cierra a las 00 h.", "Abre a las nueve horas y cierra a las cero horas."},
  });
}

// After "IP" the digits of each part are read singly, 12 as "uno dos", where an address without
// that word has cardinals. Hyphens between the words of a telephone number become spaces, and the
// words keep their spelling.
TEST(SpanishGrammarTest, CountryCodesWordsInTelephonesAndAddressesNamedIp) {
  expectSpanish({
      {"Llama al +52 5512345678.",
       "Llama al más cinco dos cinco cinco uno dos tres cuatro cinco seis siete ocho."},
      {"O al (+58) 4121234567 o al +58-2125551234.",
       "O al más cinco ocho cuatro uno dos uno dos tres cuatro cinco seis siete o al más cinco ocho dos uno "
       "dos cinco "
       "cinco cinco uno dos tres cuatro."},
      {"Llama al 1-888-mi-casa.", "Llama al uno ocho ocho ocho mi casa."},
      {"Marca 0-800-ayuda-ya.", "Marca cero ocho cero cero ayuda ya."},
      {"Su IP es 10.0.12.7 y", "Su I P es uno cero punto cero punto uno dos punto siete y"},
      {"La ip: 172.16.0.5.", "La i p: uno siete dos punto uno seis punto cero punto cinco."},
  });
}

// After a noun the ordinal keeps its full form, "tomo tercero", not "tercer". "Capítulo xii" takes
// a cardinal instead. Long numerals need no context: mmxxiv is 2000 + 20 + 4. "Mix" and "mil" also
// consist of numeral letters but stay words. "b.º" is "barrio", while "B." is "bajo".
TEST(SpanishGrammarTest, RomanNumeralsAfterDivisionsAndInSmallLettersAndAddressWords) {
  expectSpanish({
      {"Lee el tomo III y la parte II.", "Lee el tomo tercero y la parte segunda."},
      {"El capítulo xii y el acto IV.", "El capítulo doce y el acto cuarto."},
      // An article with a capital names no king.
      {"La X y La V.", "La X y La V."},
      {"Desde mmxxiv y hasta xviii.", "Desde dos mil veinticuatro y hasta dieciocho."},
      {"Un mix y mil.", "Un mix y mil."},
      {"Vive en cno. real, b.º alto.", "Vive en camino real, barrio alto."},
      {"En el C.º B. 3, esc. 2, bj. izda. y", "En el camino bajo tres, escalera dos, bajo izquierda y"},
  });
}

// A whole part grouped in thousands reads up to three decimals as one number; a leading zero,
// longer decimals and ungrouped numbers are read digit by digit.
TEST(SpanishGrammarTest, DecimalsAfterGroupedThousandsAreOneNumber) {
  // Compare 1.234,56, which ends in "cincuenta y seis", with the ungrouped 3,14, which ends in
  // "uno cuatro". The zero in 1 000,05 must be heard, or it would sound like 1 000,5. A minus, a
  // unit or "millones" around the number leaves the rule unchanged.
  expectSpanish({
      {"Hay 1.234,56 y 12 000,5 pero 1 000,05 y 2 500,1234.",
       "Hay mil doscientos treinta y cuatro coma cincuenta y seis y doce mil coma cinco pero mil coma cero "
       "cinco "
       "y dos mil quinientos coma uno dos tres cuatro."},
      {"Son 2 500,75 millones y 3,14.",
       "Son dos mil quinientos coma setenta y cinco millones y tres coma uno cuatro."},
      {"Mide 1.250,5 km.", "Mide mil doscientos cincuenta coma cinco kilómetros."},
      {"Da -1.234,5.", "Da menos mil doscientos treinta y cuatro coma cinco."},
  });
}

}  // namespace
}  // namespace text_processing::testing
