/*
 * Reads e-mail addresses and web addresses aloud, with letters kept together as words and digits
 * and marks named one at a time. The classify side already puts the spoken words into the
 * username, protocol, domain and path fields. The verbalize side only joins those fields, adding
 * the word for "@" or the spaces between them.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// A symbol without a word comes back unchanged; pathMarks() relies on this to tell which marks the
// language can name.
std::string symbolWord(const Language& language, const std::string& symbol) {
  for (const auto& [written, spoken] : language.symbols) {
    if (written == symbol) return spoken;
  }
  return symbol;
}

// Letters run together as a word, digits and marks each read on their own. With `endsInWord`
// the last piece is no ".": a dot after an address ends the sentence.
Fst reading(const Language& language, std::string_view marks, bool endsInWord = false) {
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  Pairs pieces;
  Pairs lastPieces;
  for (int d = 0; d < 10; ++d) pieces.emplace_back(std::to_string(d), language.digits[d]);
  for (char mark : marks) {
    pieces.emplace_back(std::string(1, mark), symbolWord(language, std::string(1, mark)));
  }
  for (const auto& p : pieces) {
    if (p.first != ".") lastPieces.push_back(p);
  }
  const Fst word = plus(anyByteOf(letters));
  // Each piece costs 0.1, so the cheapest reading has the fewest pieces: "abc" as one word costs
  // 0.1, while three one-letter pieces would cost 0.3 and put spaces between the letters.
  const Fst piece = weighted(unionOf({word, stringMap(pieces)}), 0.1f);
  const Fst last = endsInWord ? weighted(unionOf({word, stringMap(lastPieces)}), 0.1f) : piece;
  // Spaces go between pieces and not after the last one, so callers add their own around what
  // follows.
  return concat({star(concat({piece, insert(language.space)})), last});
}

// The marks of a path: the shared ones, and those the language has words for ("|", "^", a
// query's "?q=a&b=c").
std::string pathMarks(const Language& language) {
  std::string marks = "/._-";
  for (char mark : std::string("|^~=?&%#")) {
    // English names none of these marks in its symbols, so its paths keep to the four shared ones.
    if (symbolWord(language, std::string(1, mark)) != std::string(1, mark)) marks.push_back(mark);
  }
  return marks;
}

}  // namespace

ClassGrammar electronicClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  const Fst user = reading(language, "._-+");
  const Fst label = reading(language, "-");
  const Fst dot = cross(".", sp + symbolWord(language, ".") + sp);
  // At least one dot is required, so a single label such as "localhost" is no domain.
  const Fst domain = concat({label, plus(concat({dot, label}))});
  const Fst email = concat({field("username", user), drop("@"), field("domain", domain)});
  const std::string colon = symbolWord(language, ":");
  const std::string slash = symbolWord(language, "/");
  const Fst protocol = stringMap({{"http://", "h t t p" + sp + colon + sp + slash + sp + slash},
                                  {"https://", "h t t p s" + sp + colon + sp + slash + sp + slash}});
  const Fst www = cross("www.", "w w w" + sp + symbolWord(language, ".") + sp);
  // The path may be a lone "/". With more after it, the last piece cannot be a dot, so in "/news."
  // the dot stays outside the address.
  const Fst path =
      field("path", concat({cross("/", slash),
                            optional(concat({insert(sp), reading(language, pathMarks(language), true)}))}));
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
