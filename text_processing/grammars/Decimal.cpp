#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar decimalClass(Readings& readings) {
  const Language& language = readings.language();
  const Fst classify =
      block("decimal",
            concat({optional(negative()), field("integer_part", readings.number()),
                    drop(language.decimalSeparator), field("fractional_part", readings.digitByDigit())}));
  return {classify, readDecimalBlock(language)};
}

Fst readDecimalBlock(const Language& language) {
  const std::string& sp = language.space;
  return readBlock("decimal",
                   concat({readNegative(language), readField("integer_part", anyValue()),
                           insert(sp + language.point + sp), readField("fractional_part", anyValue())}));
}

}  // namespace grammars
