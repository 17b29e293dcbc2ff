// Digits to number words for any language whose numbers are read group by group (thousands,
// ten-thousands, or the Indian lakh and crore). A language supplies how long its groups are
// and the words of one non-zero group in its place; the kit builds the transducer for every
// length up to the limit and every pattern of zero groups.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text_processing/grammars/Kit.hpp"

namespace grammars {

// Where a group stands in the number being read.
struct GroupPlace {
  int value = 0;              // the group's value, never 0
  int scale = 0;              // 0 for the lowest group
  int top = 0;                // scale of the highest (leading) group
  std::vector<bool> nonzero;  // by scale: which groups of the number are not zero

  bool leading() const { return scale == top; }
  // No non-zero group below this one.
  bool last() const;
  bool nonzeroAt(int s) const { return s >= 0 && s < static_cast<int>(nonzero.size()) && nonzero[s]; }
};

struct NumberSystem {
  std::vector<int> groupSizes;  // lowest group first, e.g. {3, 3, 3, 3}
  // The words of one group, with whatever joins it to the group above (nothing for the
  // leading group) and its scale word.
  std::function<std::string(const GroupPlace&)> group;
  std::string zero;    // the reading of "0"
  int maxDigits = 12;  // the longest number the classes read with this system
};

// Reads plain digit strings of 1 to `maxDigits` digits without a leading zero ("0" alone
// included when the system has a word for it) and writes their words. `keep`, when given,
// filters the numbers that fit in the lowest group by their digits (to leave out "1" for a
// plural, say); longer numbers are always kept.
Fst numberWords(const NumberSystem& system, int maxDigits = 12,
                const std::function<bool(const std::string&)>& keep = {});

// Words of one number, for tables that need a reading outside a transducer.
std::string spell(const NumberSystem& system, unsigned long long value);

// Reads digits written with `separator` between groups of three ("1,234,567") or without
// it, and writes the plain digits.
Fst ungroupDigits(std::string_view separator);
// The same for the Indian grouping ("1,23,45,678"): twos above the last three digits.
Fst ungroupIndianDigits(std::string_view separator);

}  // namespace grammars
