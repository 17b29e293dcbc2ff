// The Spanish readings the shared classes do not cover, each a builder of whole `tokens { }`
// blocks and, where the block is Spanish only, the verbalizer that speaks it.
#pragma once

#include "text_processing/grammars/Fields.hpp"

namespace grammars::es {

// Amounts in any of the world's currencies, by symbol, ISO code or local abbreviation, the
// number agreeing with the currency's gender ("veintiuna rupias", "un won"), and amounts with
// a scale word ("3 millones de $" -> "tres millones de dólares").
ExtraTokens moneyTokens(Readings& readings);
// The money block alone, for the right side of a range ("10-20 €").
Fst moneyBlock(Readings& readings);

// Clock times beyond the shared "18:45": "18.45", "9.30 h", "7:15:20", "08h10m", "24:00",
// a.m./p.m. read by the part of the day, and time zones with offsets.
std::vector<ExtraTokens> timeTokens();

// Fractions the shared class leaves: any denominator ("tres sobre doscientos cincuenta"), the
// round ones ("un tresmilésimo"), fraction characters ("⅗"), mixed numbers with "y" (also
// before a unit), "un" before "millón" and numbers of thirteen digits and more.
std::vector<ExtraTokens> numberTokens(Readings& readings);

// Roman numerals in context: after "siglo", after a name, as a year, and before a noun as an
// ordinal that agrees with the article ("el III congreso" -> "el tercer congreso").
std::vector<ExtraTokens> romanTokens();

// Handles, bare domains, IP addresses, local telephone numbers, "+" country codes, math,
// codes with a hyphen and abbreviated weekdays before a date.
std::vector<ExtraTokens> otherTokens(Readings& readings);

}  // namespace grammars::es
