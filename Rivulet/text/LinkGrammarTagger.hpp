// A LexicalClassTagger that parses the sentence around the word with link-grammar's
// English dictionary and reads the word's class from the parse.
//
// The dictionary is loaded on first use and kept for the life of the object; parses are
// serialized, so one instance may be shared by every thread. Without the dictionary every
// answer is false (nothing gets masked).
#pragma once

#include <memory>

#include "Rivulet/text/LexicalClassTagger.hpp"

namespace rivulet {

class LinkGrammarTagger final : public LexicalClassTagger {
 public:
  LinkGrammarTagger();
  ~LinkGrammarTagger() override;
  LinkGrammarTagger(const LinkGrammarTagger&) = delete;
  LinkGrammarTagger& operator=(const LinkGrammarTagger&) = delete;

  bool isContentWord(std::string_view text, std::size_t offset) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rivulet
