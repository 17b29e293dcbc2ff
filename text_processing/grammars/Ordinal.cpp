#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar ordinalClass(Readings& readings) {
  const Language& language = readings.language();
  std::vector<Fst> forms;
  for (const auto& form : language.ordinals) {
    Fst words = numberWords(*form.reading, form.maxDigits);
    forms.push_back(concat({drop(form.prefix), field("integer", words), drop(form.suffix)}));
  }
  return {block("ordinal", unionOf(forms)), readBlock("ordinal", readField("integer", anyValue()))};
}

}  // namespace grammars
