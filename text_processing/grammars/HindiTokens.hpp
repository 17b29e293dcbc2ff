// The Hindi number words and the readings the shared classes do not cover, each a builder of
// whole `tokens { }` blocks, by category.
#pragma once

#include <string>
#include <vector>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"
#include "text_processing/grammars/Numbers.hpp"

namespace grammars::hi {

// ---- Number words (HindiNumbers.cpp) -----------------------------------------------------------

// The words for zero to ninety-nine, each its own word.
extern const std::vector<std::string> kBelowHundred;
extern const NumberSystem kCardinal;
// The ordinal agrees with its noun: masculine (वां), feminine (वीं), oblique or plural (वें).
extern const NumberSystem kOrdinal;
extern const NumberSystem kOrdinalFeminine;
extern const NumberSystem kOrdinalOblique;
extern const std::vector<std::string> kMonths;
// Latin letters named in Hindi.
extern const std::vector<std::string> kLetterNames;

std::string cardinal(long long n);
// A year read in hundreds: 1947 is "उन्नीस सौ सैंतालीस".
std::string year(int y);

Fst nonZeroDigit();
Fst wholeDigits(int min, int max);
Fst space();
// `min` to `max` digits named one by one.
Fst digitByDigit(int min, int max);
Fst nameOf(const std::string& word);
// A number any size the cardinal reads, as a cardinal token.
Fst anyCardinal();
// "1st", "16th": the English ordinal, written in Devanagari.
Fst englishOrdinals();

// ---- Dates, years and times (HindiDates.cpp) ---------------------------------------------------

// "15-08": day and month; `inContext` takes any day and month.
Fst dayMonthDates(bool inContext = false);
// "08-15", "12-25-2023": month first where the day cannot be a month, read day first.
Fst monthDayDates(bool inContext = false);
// Digits joined by a dash after a word that names a date.
Fst datesInContext();
Fst yearWords(int first, int last);
// "सन् 1857", "1857 में", "1857-58": years the words around them make so.
std::vector<ExtraTokens> yearsInContext();
// "1990s", "'80s".
ExtraTokens decades();
// "10:30:15".
Fst timesWithSeconds();

// ---- Fractions, scaled amounts and dimensions (HindiFractions.cpp) ------------------------------

// A quarter, a half or three quarters before a unit: डेढ़, ढाई, साढ़े, सवा, पौने.
Pairs quarterAmounts();
Fst fractionWords();
// "₹5 लाख": the scale word before the currency.
Fst scaledMoney(const Language& language);
// "3 1/4", "2½".
std::vector<ExtraTokens> fractions(const Language& language);
// "3x4", "4 x 5 मीटर", read with बाई.
Fst dimensions(Readings& readings);

// ---- Telephone numbers, PIN and ZIP codes (HindiTelephones.cpp) --------------------------------

// Codes and numbers a label before or a word after them makes so, read digit by digit.
std::vector<ExtraTokens> labelledCodes();
// Telephone numbers by their layout, without a label.
std::vector<ExtraTokens> telephones();

// ---- House numbers and addresses (HindiAddresses.cpp) ------------------------------------------

// "मकान नं. 12/3", "फ्लैट नंबर 4-5".
Fst houseNumbers();
// "32A", "32-A": the letter named in Hindi.
Fst lettered();
// Domains, web addresses, IPv4 addresses, file names and paths, spelled.
std::vector<ExtraTokens> addresses();

}  // namespace grammars::hi
