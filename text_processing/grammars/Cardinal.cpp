/*
 * Pairs the written cardinal, an optional minus and its digits, with the reader that turns the
 * same "cardinal" block into words; both sides must agree on the block and field names.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

Fst cardinalBlock(Readings& readings) {
  return block("cardinal", concat({optional(negative()), field("integer", readings.digits())}));
}

ClassGrammar cardinalClass(Readings& readings) {
  return {cardinalBlock(readings), readCardinalBlock(readings.language(), readings.words())};
}

Fst readCardinalBlock(const Language& language, const Fst& words) {
  return readBlock("cardinal", concat({readNegative(language), readField("integer", words)}));
}

}  // namespace grammars
