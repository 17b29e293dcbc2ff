#include "text_processing/grammars/Sentence.hpp"

#include <fst/rmepsilon.h>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// Costs of reading text as each class; lower wins. A plain word costs more than any class,
// so digits are never left as a word when a class reads them.
constexpr float kDate = 0.7f;
constexpr float kTelephone = 0.8f;
constexpr float kMoney = 0.85f;
constexpr float kMeasure = 0.85f;
constexpr float kTime = 0.85f;
constexpr float kElectronic = 0.85f;
constexpr float kOrdinal = 0.9f;
constexpr float kDecimal = 0.95f;
constexpr float kFraction = 0.95f;
constexpr float kCardinal = 1.0f;
constexpr float kPunctuation = 1.0f;
constexpr float kWord = 10.0f;
constexpr float kCharacter = 2.0f;  // per character of a word in languages written without spaces

const char* kEdgeMarks = ".,!?;:\"'()[]{}";
const std::vector<std::string> kWideMarks{"。", "，", "、", "！", "？", "「", "」", "（", "）", "：", "；"};

Fst token(const Fst& inner) { return concat({insert("tokens { "), inner, insert("} ")}); }

Fst wordToken(const Language& language) {
  const Fst character = anyCharExcept("");
  if (language.spacedTokens) {
    return weighted(token(concat({insert("name: \""), plus(character), insert("\" ")})), kWord);
  }
  return weighted(token(concat({insert("name: \""), plus(weighted(character, kCharacter)), insert("\" ")})),
                  0.01f);
}

Fst punctuationToken(const Language& language) {
  std::vector<Fst> marks{anyByteOf(kEdgeMarks)};
  if (!language.spacedTokens) marks.push_back(acceptAny(kWideMarks));
  if (!language.marks.empty()) marks.push_back(acceptAny(language.marks));
  return weighted(token(concat({insert("name: \""), unionOf(marks), insert("\" ")})), kPunctuation);
}

Fst identityCharacter() { return unionOf({anyCharExcept(""), anyByteOf(" \t\r\n")}); }

// Reads the language's own digits as ASCII ones and every other character as itself: put
// before a class, it lets every class that reads digits (times, measures, dates, ...) read
// both.
Fst nativeDigitFold(const Language& language) {
  return star(unionOf({identityCharacter(), stringMap(language.nativeDigits)}));
}

}  // namespace

LanguageFsts buildLanguage(const Language& language) {
  Readings readings(language);
  std::vector<Fst> classes;
  std::vector<Fst> spoken{readField("name", anyValue())};
  // Layouts and forms of one class that read the same text the same way share their
  // states once the class is minimized, so a sentence follows them as one path.
  const bool fold = !language.nativeDigits.empty();
  const Fst folding = fold ? nativeDigitFold(language) : Fst();
  auto folded = [&](const Fst& classify) { return fold ? compose(folding, classify) : classify; };
  auto add = [&](const ClassGrammar& grammar, float weight, bool shrink = true) {
    Fst classify = folded(grammar.classify);
    if (shrink) optimize(classify);
    classes.push_back(inputFirst(weighted(token(classify), weight)));
    spoken.push_back(grammar.verbalize);
  };
  add(cardinalClass(readings), kCardinal);
  // Tokens read only with more text after them.
  std::vector<Fst> leading;
  if (!language.ordinals.empty()) {
    ClassGrammar ordinal = ordinalClass(readings);
    if (language.ordinalDotNotFinal) {
      leading.push_back(inputFirst(weighted(token(folded(ordinal.classify)), kOrdinal)));
      spoken.push_back(ordinal.verbalize);
    } else {
      add(ordinal, kOrdinal);
    }
  }
  if (language.decimal) add(decimalClass(readings), kDecimal);
  if (language.fraction) add(fractionClass(readings), kFraction);
  if (language.date) add(dateClass(readings), kDate);
  if (language.time) add(timeClass(readings), kTime);
  if (language.money) add(moneyClass(readings), kMoney);
  if (language.measure) add(measureClass(readings), kMeasure);
  if (language.telephone) add(telephoneClass(readings), kTelephone);
  if (language.electronic) add(electronicClass(readings), kElectronic, false);  // weighted pieces, cyclic
  if (language.extras) {
    for (const auto& extra : language.extras(readings)) {
      Fst tokens = folded(extra.classify);
      optimize(tokens);
      (extra.notFinal ? leading : classes).push_back(inputFirst(weighted(tokens, extra.weight)));
      if (extra.verbalize.NumStates() > 0) spoken.push_back(extra.verbalize);
    }
  }
  classes.push_back(inputFirst(wordToken(language)));

  const Fst core = unionOf(classes);
  const Fst mark = inputFirst(punctuationToken(language));
  const Fst between = language.spacedTokens ? dropWhitespace() : optional(dropWhitespace());
  Fst item = language.spacedTokens ? unionOf({concat({star(mark), core, star(mark)}), plus(mark)})
                                   : unionOf({core, mark});
  if (!leading.empty()) {
    const Fst before = leading.size() == 1 ? leading.front() : unionOf(leading);
    item = concat({star(concat({before, between})), item});
  }
  LanguageFsts out;
  out.classify = concat({optional(between), item, star(concat({between, item})), optional(between)});
  ::fst::RmEpsilon(&out.classify);
  sortForLookup(out.classify);

  out.verbalize = readBlock("tokens", unionOf(spoken));
  ::fst::RmEpsilon(&out.verbalize);
  sortForLookup(out.verbalize);

  if (!language.post.empty()) {
    out.post = star(unionOf({weighted(identityCharacter(), 0.01f), stringMap(language.post)}));
    ::fst::RmEpsilon(&*out.post);
    sortForLookup(*out.post);
  }
  return out;
}

}  // namespace grammars
