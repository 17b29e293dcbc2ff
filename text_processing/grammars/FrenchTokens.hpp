// The French readings the shared classes do not cover, each a builder of whole `tokens { }`
// blocks that the shared verbalizers speak.
#pragma once

#include "text_processing/grammars/Fields.hpp"

namespace grammars::fr {

// "le 08.05" -> "le huit mai": a day and a month of two digits each, joined by a dot.
Fst dottedDayAndMonth(const Language& language);

// "les 3/4 mai" -> "les trois quatre mai", "les 9-10-11 avril": days before a month.
Fst dayLists(const Language& language);

// "2 1/4" -> "deux et un quart", "3 1/2" -> "trois et demi".
Fst mixedNumbers(Readings& readings);

// "les 90s" -> "les années quatre-vingt".
Fst decades(Readings& readings);

}  // namespace grammars::fr
