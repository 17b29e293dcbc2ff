#include <fst/project.h>

#include <map>
#include <tuple>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar ordinalClass(Readings& readings) {
  const Language& language = readings.language();
  // The written affix goes into morphosyntactic_features; the verbalizer reads it first and
  // so picks the reading (gender, short form) before the number.
  std::vector<Fst> forms;
  std::map<const NumberSystem*, std::vector<const OrdinalForm*>> byReading;
  // Forms sharing a prefix, a number range and a way of grouping share one copy of the digits.
  std::map<std::tuple<std::string, int, bool>, std::vector<Fst>> suffixes;
  for (const auto& form : language.ordinals) {
    suffixes[{form.prefix, form.maxDigits, form.grouped}].push_back(
        concat({drop(form.suffix), field("morphosyntactic_features", insert(form.prefix + form.suffix))}));
    byReading[form.reading].push_back(&form);
  }
  for (const auto& [key, endings] : suffixes) {
    const auto& [prefix, maxDigits, grouped] = key;
    Fst domain = numberWords(language.cardinal, maxDigits);
    ::fst::Project(&domain, ::fst::ProjectType::INPUT);
    if (grouped) {
      Fst ungroup = ungroupDigits(language.groupSeparator);
      for (const auto& separator : language.moreGroupSeparators)
        ungroup = unionOf({ungroup, ungroupDigits(separator)});
      domain = compose(ungroup, domain);
    }
    forms.push_back(concat({drop(prefix), field("integer", domain), unionOf(endings)}));
  }
  std::vector<Fst> spoken;
  for (const auto& [reading, affixes] : byReading) {
    std::vector<Fst> written;
    int maxDigits = 0;
    for (const OrdinalForm* form : affixes) {
      written.push_back(drop(form->prefix + form->suffix));
      maxDigits = std::max(maxDigits, form->maxDigits);
    }
    spoken.push_back(concat({readField("morphosyntactic_features", unionOf(written)),
                             readField("integer", numberWords(*reading, maxDigits))}));
  }
  return {block("ordinal", unionOf(forms)), readBlock("ordinal", unionOf(spoken))};
}

}  // namespace grammars
