// The Spanish grammars, class by class, each with punctuation beside the class.
#include "tests/text_processing/fst/GrammarCases.hpp"

namespace text_processing::testing {
namespace {

void expectSpanish(const std::vector<GrammarCase>& cases) { expectReadings("es", cases); }

TEST(SpanishGrammarTest, CardinalsInAnyGrouping) {
  expectSpanish({
      {"Hay 1 000 personas.", "Hay mil personas."},
      {"Hay 1.000, o 2 500 000.", "Hay mil, o dos millones quinientos mil."},
      {"¿Son 31?", "¿Son treinta y uno?"},
  });
}

TEST(SpanishGrammarTest, FractionsFollowTheSpellingOfPartitives) {
  expectSpanish({
      {"Un 1/11.", "Un un onceavo."},
      {"Son 3/11, 1/12 y 5/16.", "Son tres onceavos, un doceavo y cinco dieciseisavos."},
      {"Queda 1/20 (o 1/21).", "Queda un veinteavo (o un veintiunavo)."},
      {"Son 2/30 y 1/32!", "Son dos treintavos y un treintaidosavo!"},
      {"Es 1/3, 2/3 o 1/100.", "Es un tercio, dos tercios o un centésimo."},
  });
}

TEST(SpanishGrammarTest, OrdinalsAndDecimals) {
  expectSpanish({
      {"Quedó 1º, ella 2ª.", "Quedó primero, ella segunda."},
      {"El 1.er piso.", "El primer piso."},
      {"Son 3,5.", "Son tres coma cinco."},
  });
}

TEST(SpanishGrammarTest, MoneyWithSymbolsAndCodesAgrees) {
  expectSpanish({
      {"Cuesta 5 CHF.", "Cuesta cinco francos suizos."},
      {"Cuesta 1 USD, o 21 EUR.", "Cuesta un dólar, o veintiún euros."},
      {"¿Son 3 €?", "¿Son tres euros?"},
      {"Son 200 £ (y 1 £).", "Son doscientas libras (y una libra)."},
      {"Pagó usd 2,50.", "Pagó dos dólares cincuenta centavos."},
  });
}

TEST(SpanishGrammarTest, MeasuresAgreeWithTheirUnits) {
  expectSpanish({
      {"Corrió 21 km en 1 h.", "Corrió veintiún kilómetros en una hora."},
      {"Tardó 3 h y 30 min.", "Tardó tres horas y treinta minutos."},
      {"Pesa 1 t, o 200 t.", "Pesa una tonelada, o doscientas toneladas."},
      {"Un piso de 80 m², al 5 %.", "Un piso de ochenta metros cuadrados, al cinco por ciento."},
  });
}

TEST(SpanishGrammarTest, DatesAndTimes) {
  expectSpanish({
      {"El 1 de enero de 2024.", "El primero de enero de dos mil veinticuatro."},
      {"El 25/12/2024, a las 10:30.",
       "El veinticinco de diciembre de dos mil veinticuatro, a las diez y treinta."},
      {"A las 9:00 p. m.", "A las nueve en punto de la tarde"},
  });
}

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

}  // namespace
}  // namespace text_processing::testing
