// The tag text the classify grammars write and the verbalize grammars read back:
// `name { key: "value" ... }` blocks. Helpers for both sides, so the spacing the driver
// serializes with is written down once.
#pragma once

#include <map>
#include <string>

#include "text_processing/grammars/Language.hpp"

namespace grammars {

// A classify grammar and the verbalize grammar that speaks its output.
struct ClassGrammar {
  Fst classify;
  Fst verbalize;
};

// Classify side: `key: "<words>" ` around what `value` writes.
Fst field(const std::string& key, const Fst& value);
// Classify side: `name { <inner>} `.
Fst block(const std::string& name, const Fst& inner);
// Classify side: `tokens { <inner>} `, one token of the tagged sentence.
Fst tokenOf(const Fst& inner);
// Classify side: a token the verbalizer passes through as it is: `tokens { name: "<words>" } `.
Fst nameToken(const Fst& words);
// Classify side: reads `-` or the minus sign, writes the negative field.
Fst negative();
// Classify side: reads the bar of a written fraction, "/" or the fraction slash "⁄", writes
// nothing.
Fst fractionBar();

// Verbalize side: any field value (spaces and quotes too, but no quote before a space).
Fst anyValue();
// Verbalize side: reads ` key: "<value>" ` and writes `value` as `spoken` reads it.
Fst readField(const std::string& key, const Fst& spoken);
// Verbalize side: reads ` name { <inner> } ` as the driver serializes it.
Fst readBlock(const std::string& name, const Fst& inner);
// Verbalize side: the fields of `steps` in that order, with `space` between them.
Fst readSteps(const Steps& steps, const std::string& space);
// Verbalize side: an optional negative field, spoken as the language's minus word.
Fst readNegative(const Language& language);

// Readings shared by several classes, each built once per language.
class Readings {
 public:
  explicit Readings(const Language& language) : language_(language) {}
  // Classify side: written digits (grouped or not, the language's own digits too) to plain
  // ASCII digits, for numbers the reading covers. The words come on the verbalize side, so
  // classifying a sentence never runs a dozen number readings side by side.
  const Fst& digits();
  // Verbalize side: plain digits to words in the given number system (the cardinal when null).
  const Fst& words(const NumberSystem* system = nullptr);
  // Verbalize side: digits read one by one, the language's space between the words.
  const Fst& digitByDigit();
  const Language& language() const { return language_; }

 private:
  const Language& language_;
  std::map<const NumberSystem*, Fst> words_;
  Fst written_;
  bool haveWritten_ = false;
  Fst digits_;
  bool haveDigits_ = false;
};

// Classify side: one or more ASCII digits, copied.
Fst plainDigits();

// Reads white space between written words (ASCII, no-break and ideographic spaces), writes
// nothing.
Fst dropWhitespace();

}  // namespace grammars
