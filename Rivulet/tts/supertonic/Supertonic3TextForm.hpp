// How a set's text encoder takes its text. The multilingual release wraps each text in its
// language tag ("<en>…</en>"); the English v1 release takes the bare text and knows no other
// language. The converter notes the plain form in the models' metadata; a set noting none is
// the multilingual one.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace rivulet {

enum class Supertonic3TextForm { languageTags, plain };

// The form a text encoder's metadata notes. Throws Supertonic3Error(corruptedModel) for a
// noted form that is not the plain one.
Supertonic3TextForm supertonic3TextForm(const std::map<std::string, std::string>& metadata);

// Whether a set of that form speaks the language code.
bool supertonic3Speaks(Supertonic3TextForm form, std::string_view language);

}  // namespace rivulet
