#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

std::string symbolWord(const Language& language, const std::string& symbol) {
  for (const auto& [written, spoken] : language.symbols) {
    if (written == symbol) return spoken;
  }
  return symbol;
}

// Letters run together as a word, digits and marks each read on their own.
Fst reading(const Language& language, std::string_view marks) {
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  Pairs pieces;
  for (int d = 0; d < 10; ++d) pieces.emplace_back(std::to_string(d), language.digits[d]);
  for (char mark : marks)
    pieces.emplace_back(std::string(1, mark), symbolWord(language, std::string(1, mark)));
  const Fst piece = weighted(unionOf({plus(anyByteOf(letters)), stringMap(pieces)}), 0.1f);
  return concat({piece, star(concat({insert(language.space), piece}))});
}

}  // namespace

ClassGrammar electronicClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  const Fst user = reading(language, "._-+");
  const Fst label = reading(language, "-");
  const Fst dot = cross(".", sp + symbolWord(language, ".") + sp);
  const Fst domain = concat({label, plus(concat({dot, label}))});
  const Fst email = concat({field("username", user), drop("@"), field("domain", domain)});
  const std::string colon = symbolWord(language, ":");
  const std::string slash = symbolWord(language, "/");
  const Fst protocol = stringMap({{"http://", "h t t p" + sp + colon + sp + slash + sp + slash},
                                  {"https://", "h t t p s" + sp + colon + sp + slash + sp + slash}});
  const Fst www = cross("www.", "w w w" + sp + symbolWord(language, ".") + sp);
  // A path reads the marks the language has words for ("|", "^", "=").
  std::string pathMarks = "/._-";
  for (char mark : std::string("|^~=?&%#")) {
    if (symbolWord(language, std::string(1, mark)) != std::string(1, mark)) pathMarks.push_back(mark);
  }
  const Fst path = field(
      "path", concat({cross("/", slash), optional(concat({insert(sp), reading(language, pathMarks)}))}));
  const Fst url = concat(
      {unionOf({concat({field("protocol", protocol), field("domain", concat({optional(www), domain}))}),
                field("domain", concat({www, domain}))}),
       optional(path)});
  const Fst verbalize = unionOf({concat({readField("username", anyValue()), insert(sp + language.at + sp),
                                         readField("domain", anyValue())}),
                                 concat({optional(concat({readField("protocol", anyValue()), insert(sp)})),
                                         readField("domain", anyValue()),
                                         optional(concat({insert(sp), readField("path", anyValue())}))})});
  return {block("electronic", unionOf({email, url})), readBlock("electronic", verbalize)};
}

}  // namespace grammars
