/*
 * Reads telephone numbers digit by digit. The classifier turns a written number into a telephone
 * block with a number_part and, where written, a country_code and an extension; the verbalizer
 * then speaks these fields in a fixed order. Digit words, spacing and symbol words come from the
 * language, while the number shapes are the same for each.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// `min` to `max` digits, read one by one.
Fst digitRun(const Language& language, int min, int max) {
  Pairs pairs;
  for (int d = 0; d < 10; ++d) pairs.emplace_back(std::to_string(d), language.digits[d]);
  const Fst one = stringMap(pairs);
  // The first digit stands outside the repeat so that no space leads the run; hence the bounds
  // less one, and min must be at least 1.
  return concat({one, repeat(concat({insert(language.space), one}), min - 1, max - 1)});
}

std::string telephoneSymbolWord(const Language& language, const std::string& symbol) {
  for (const auto& [written, spoken] : language.symbols) {
    if (written == symbol) return spoken;
  }
  // A symbol the language has no word for is spoken as written.
  return symbol;
}

}  // namespace

ClassGrammar telephoneClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  const Fst gap = insert(sp);
  const Fst hyphen = concat({drop("-"), gap});
  const Fst spaceOrHyphen = concat({unionOf({drop("-"), drop(" ")}), gap});
  // Since hyphenated needs three such groups, 555-1234 does not match it.
  const Fst group = digitRun(language, 2, 5);
  // 555-123-4567 and longer runs joined by hyphens.
  const Fst hyphenated = concat({group, hyphen, group, plus(concat({hyphen, group}))});
  // (555) 123-4567
  const Fst area = concat({drop("("), group, drop(")"), optional(drop(" ")), gap, group,
                           repeat(concat({spaceOrHyphen, group}), 0, 2)});
  // +1 555 123 4567: the country code allows spaces between the groups.
  const Fst international = concat(
      {field("country_code", concat({drop("+"), digitRun(language, 1, 3)})), unionOf({drop(" "), drop("-")}),
       field("number_part", concat({digitRun(language, 1, 5),
                                    repeat(concat({spaceOrHyphen, digitRun(language, 2, 8)}), 1, 4)}))});
  const Fst extension =
      concat({drop(" "), unionOf({drop("ext. "), drop("x")}), field("extension", digitRun(language, 1, 5))});
  const Fst classify =
      block("telephone", concat({unionOf({international, field("number_part", unionOf({hyphenated, area}))}),
                                 optional(extension)}));
  // A block may lack country_code or extension, but number_part is in each.
  const Steps order{{"country_code", telephoneSymbolWord(language, "+") + sp, "", true},
                    {"number_part", "", ""},
                    {"extension", telephoneSymbolWord(language, "ext") + sp, "", true}};
  return {classify, readBlock("telephone", readSteps(order, sp))};
}

}  // namespace grammars
