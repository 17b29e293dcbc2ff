// Decimal text of a double as the package's log lines print it: the shortest form that
// reads back to the same value, with ".0" for whole numbers ("48000.0", "0.3333333333333333").
#pragma once

#include <string>

namespace rivulet {

std::string doubleText(double value);

}  // namespace rivulet
