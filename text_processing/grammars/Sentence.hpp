// A language's three grammars: classify (whole sentence to tagged tokens), verbalize (one
// serialized token to spoken words) and, when the language has rewrites, post-processing.
#pragma once

#include <optional>

#include "text_processing/grammars/Language.hpp"

namespace grammars {

struct LanguageFsts {
  Fst classify;
  Fst verbalize;
  std::optional<Fst> post;
};

LanguageFsts buildLanguage(const Language& language);

}  // namespace grammars
