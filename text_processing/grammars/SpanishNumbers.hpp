// Spanish number words: cardinals in their three forms ("uno" alone, "un" and "una" before a
// noun), ordinals with gender and the short masculine form ("primer", "tercer"), the names of
// fractions' denominators, and the long scale of billones and trillones.
#pragma once

#include <string>

#include "text_processing/grammars/Numbers.hpp"

namespace grammars::es {

// How a number ending in one is read: alone ("uno"), before a masculine noun ("un"), before a
// feminine one ("una", also "doscientas").
enum class Form { alone, masculine, feminine };

// Ordinals agree with their noun; before a masculine singular noun "primero" and "tercero"
// lose their last vowel ("el tercer piso").
enum class Gender { masculine, feminine, shortened };

// Up to twelve digits ("mil millones" for a thousand millions).
const NumberSystem& cardinalSystem(Form form);
std::string cardinalWords(unsigned long long n, Form form = Form::alone);

// Up to nine digits: "milésimo tricentésimo" for 1300.
const NumberSystem& ordinalSystem(Gender gender);
std::string ordinalWords(int n, Gender gender);
// The plural of ordinal words: every word takes an s ("vigésimos primeros").
std::string pluralOf(const std::string& words);

// A cardinal written in one word in front of another element, without its accents:
// "dos" in "dosmilésimo", "veintiun" in "veintiunmilésimo", "treintaidos" in "treintaidosavo".
std::string joinedCardinal(int n);

// The name of a fraction's denominator, or empty when the fraction is read "sobre": the named
// ones up to ten, the -avo partitives up to 99, and the round ones (centésimo, ducentésimo,
// milésimo, tresmilésimo, millonésimo).
std::string denominatorName(unsigned long long d, bool plural);

// Digits of 13 to 24 figures to words on the long scale: "siete billones", "un trillón".
Fst longNumberWords();

}  // namespace grammars::es
