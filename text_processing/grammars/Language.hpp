// What one language's grammars are made of: its number readings and the word tables of each
// class. A language file fills one of these; the class files turn it into transducers, so
// correcting a word means editing a table here, not a transducer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text_processing/grammars/Numbers.hpp"

namespace grammars {

class Readings;

// Written ordinals: digits between a prefix and a suffix, read by `reading`.
struct OrdinalForm {
  std::string prefix;
  std::string suffix;
  const NumberSystem* reading;
  int maxDigits = 12;
  // The digits may be grouped as the language groups a cardinal ("1.300.º", "2 000 000e").
  bool grouped = false;
};

struct Currency {
  std::string symbol;                     // "$", "€", "EUR"
  bool before = true;                     // written before the amount ("$5") or after it ("5 €")
  std::string major;                      // after exactly one: "dollar"
  std::string majorPlural;                // otherwise: "dollars"
  std::string minor;                      // "cent"
  std::string minorPlural;                // "cents"
  const NumberSystem* reading = nullptr;  // the amount's reading (gender); the cardinal when null
};

struct Unit {
  std::string symbol;  // "kg"
  std::string singular;
  std::string plural;
  const NumberSystem* reading = nullptr;
  bool before = false;  // the unit word is spoken before the number (zh "百分之五")
};

// One step of a verbalizer's field order: the field's value between `prefix` and `suffix`.
struct Step {
  std::string key;
  std::string prefix;
  std::string suffix;
  bool optional = false;
};
using Steps = std::vector<Step>;

// One written date layout, its parts in written order.
enum class DatePart { year, monthNumber, monthName, day };
struct DateLayout {
  std::vector<DatePart> parts;
  std::vector<std::string> separators;  // after each part but the last; "" at the end
  std::string end;                      // literal after the last part
};

// Tokens a language reads beyond the shared classes (its telephone layouts, ranges, weekday
// marks): written text to whole `tokens { }` blocks, whose fields the shared verbalizers
// read, at a cost like a class's.
struct ExtraTokens {
  Fst classify;
  float weight = 0.8f;
  // Read only with more text after it: a final dot is the sentence's, not the token's.
  bool notFinal = false;
  // Speaks blocks that only these tokens write (a language's own reading of a class); no
  // states when the shared verbalizers read them.
  Fst verbalize{};
};

struct Language {
  std::string code;
  std::string space = " ";   // between spoken words of one token; empty for zh and ja
  bool spacedTokens = true;  // tokens stand between white space (not zh, ja)

  NumberSystem cardinal;
  std::string minus;
  std::string decimalSeparator;
  std::string groupSeparator;
  bool indianGrouping = false;  // also "1,00,000": twos above the first three digits
  Pairs nativeDigits;           // the language's own digits (and marks) and the ASCII ones they stand for
  // Other ways of grouping thousands: "1 000" beside "1.000".
  std::vector<std::string> moreGroupSeparators;
  std::string point;
  std::vector<std::string> digits;  // 0 to 9, for reading digit by digit
  // After a whole part grouped in thousands, one to three decimals without a leading zero are
  // read as one number ("1 818,303": "... virgule trois-cent-trois"), as the grouping asks the
  // number to be read as a quantity; other decimals are read digit by digit.
  bool groupedDecimalsAsNumber = false;

  std::vector<OrdinalForm> ordinals;
  bool ordinalDotNotFinal = false;  // "3." is an ordinal only with more text after it

  // Fractions: the spoken denominator of d, for a numerator of one or more.
  std::function<std::string(int d, bool plural)> denominator;
  std::string fractionOne;  // a numerator of one, when not the cardinal ("ein Drittel")
  Steps fractionOrder;

  // Dates.
  std::vector<DateLayout> dateLayouts;
  std::vector<std::string> months;  // spoken, January first
  Pairs writtenMonths;              // written month names and abbreviations -> spoken
  Pairs writtenDays;                // other written days ("1er") -> spoken
  std::function<std::string(int)> day;
  std::function<std::string(int)> year;
  int firstYear = 1000;
  int lastYear = 2099;
  Steps dateOrder;

  // Times.
  std::function<std::string(int)> hour;
  std::function<std::string(int)> minute;  // never called with 0 when `fullHour` is set
  std::string fullHour;                    // reading of ":00" in place of a minute ("o'clock")
  Pairs timeSuffixes;                      // "am" -> "a m"
  std::vector<std::string> timeEnds;       // written words after the time that are read too
  Steps timeOrder;

  std::vector<Currency> currencies;
  Steps moneyOrder;
  // Scale words after which a currency's name takes the preposition `ofCurrency` gives it
  // ("un million d'euros").
  std::vector<std::string> moneyScales;
  std::function<std::string(const std::string& currency)> ofCurrency;

  std::vector<Unit> units;
  // The whole part of a decimal before a unit is read as the cardinal ("eins Komma fünf
  // Kilogramm"), not in the unit's own reading.
  bool unitDecimalsAsCardinal = false;

  // Telephone numbers and electronic addresses.
  Pairs symbols;  // "@" -> "at", "." -> "dot"
  std::string at;

  // Post-processing of the whole sentence: written fragments and their replacements.
  Pairs post;

  // Punctuation of the language's own that stands next to a token ("«", "¿", "।").
  std::vector<std::string> marks;
  // Builds the language's extra tokens from the shared readings.
  std::function<std::vector<ExtraTokens>(Readings&)> extras;

  // The classes this language reads.
  bool decimal = true, fraction = true, date = true, time = true, money = true, measure = true,
       telephone = true, electronic = true;
};

}  // namespace grammars
