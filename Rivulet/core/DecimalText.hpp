// A number as log lines and messages print it with a fixed count of decimals ("2.50").
#pragma once

#include <string>

namespace rivulet {

std::string fixedDecimals(double value, int decimals);

}  // namespace rivulet
