// The written-to-spoken chain over one language's grammars: classify, read the tags, offer
// each token to the verbalize grammar, join, post-process, fix punctuation spacing.
// Thread-safe: the grammars are only read.
#pragma once

#include <string>
#include <string_view>

#include "text_processing/src/fst/Grammar.hpp"

namespace text_processing::fst {

struct GrammarSet {
  const Grammar* classify = nullptr;
  const Grammar* verbalize = nullptr;
  const Grammar* post = nullptr;  // none for most languages
};

// Always returns a text: the input unchanged when the classify grammar does not accept it,
// and a token no candidate verbalizes contributes nothing. `joiner` goes between tokens
// (a space, or empty for languages written without spaces).
std::string normalize(const GrammarSet& grammars, std::string_view input, std::string_view joiner);

}  // namespace text_processing::fst
