#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

Fst denominators(const Language& language, bool plural) {
  Pairs pairs;
  for (int d = 2; d <= 100; ++d) pairs.emplace_back(std::to_string(d), language.denominator(d, plural));
  return stringMap(pairs);
}

}  // namespace

ClassGrammar fractionClass(Readings& readings) {
  const Language& language = readings.language();
  const Fst numerator = numberWords(language.cardinal, 4, [](const std::string& d) { return d != "1"; });
  const Fst one =
      cross("1", language.fractionOne.empty() ? spell(language.cardinal, 1) : language.fractionOne);
  const Fst single =
      concat({field("numerator", one), drop("/"), field("denominator", denominators(language, false))});
  const Fst many =
      concat({field("numerator", numerator), drop("/"), field("denominator", denominators(language, true))});
  const Fst classify = block("fraction", concat({optional(negative()), unionOf({single, many})}));
  const Fst verbalize = readBlock(
      "fraction", concat({readNegative(language), readSteps(language.fractionOrder, language.space)}));
  return {classify, verbalize};
}

}  // namespace grammars
