#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar cardinalClass(Readings& readings) {
  const Fst classify = block("cardinal", concat({optional(negative()), field("integer", readings.number())}));
  return {classify, readCardinalBlock(readings.language())};
}

Fst readCardinalBlock(const Language& language) {
  return readBlock("cardinal", concat({readNegative(language), readField("integer", anyValue())}));
}

}  // namespace grammars
