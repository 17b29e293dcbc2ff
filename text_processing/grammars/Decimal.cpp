#include "text_processing/grammars/Classes.hpp"

namespace grammars {

Fst decimalBlock(Readings& readings) {
  return block("decimal",
               concat({optional(negative()), field("integer_part", readings.digits()),
                       drop(readings.language().decimalSeparator), field("fractional_part", plainDigits())}));
}

ClassGrammar decimalClass(Readings& readings) {
  return {decimalBlock(readings), readDecimalBlock(readings, readings.words())};
}

Fst readDecimalBlock(Readings& readings, const Fst& words) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  return readBlock("decimal", concat({readNegative(language), readField("integer_part", words),
                                      insert(sp + language.point + sp),
                                      readField("fractional_part", readings.digitByDigit())}));
}

}  // namespace grammars
