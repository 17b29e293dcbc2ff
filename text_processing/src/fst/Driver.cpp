/*
 * Rewrites a text by tagging it with one grammar, turning each tagged token into words with
 * another, and joining the results. Each stage works on the string the previous one produced. A
 * rejected classification ends the chain early, while a rejected post grammar just leaves the
 * joined text as it was.
 */
#include "text_processing/src/fst/Driver.hpp"

#include <vector>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/fst/Candidates.hpp"
#include "text_processing/src/fst/Engine.hpp"
#include "text_processing/src/fst/PunctSpacing.hpp"
#include "text_processing/src/fst/TagParser.hpp"

namespace text_processing::fst {

namespace {

using text::collapseSpaces;
using text::replaceAll;

std::string verbalizeToken(const Grammar& verbalize, const Field& token) {
  std::string spoken;
  // The one-element list has a single order, so the candidates differ only in the order of the
  // nested fields.
  forEachCandidate(FieldList{token}, [&](const std::string& candidate) {
    auto result = fst::apply(verbalize, candidate);
    if (!result) return false;
    spoken = std::move(*result);
    return true;
  });
  return spoken;
}

}  // namespace

std::string normalize(const GrammarSet& grammars, std::string_view input, std::string_view joiner) {
  auto tagged = fst::apply(*grammars.classify, input);
  if (!tagged) return std::string(input);
  std::string joined;
  bool first = true;
  for (const Field& token : TagParser(*tagged).fields()) {
    // The joiner depends on position alone, so a token that yields nothing still gets one.
    if (!first) joined += joiner;
    first = false;
    joined += verbalizeToken(*grammars.verbalize, token);
  }
  std::string text(platform::unicode::trimWhitespace(collapseSpaces(joined)));
  if (grammars.post) {
    if (auto post = fst::apply(*grammars.post, text)) text = std::move(*post);
  }
  for (std::string_view mark : {".", ",", "!", "?", ";", ":"}) {
    text = replaceAll(text, " " + std::string(mark), mark);
  }
  return postProcessPunct(input, text);
}

}  // namespace text_processing::fst
