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
// Classify side: reads `-`, writes the negative field.
Fst negative();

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
  // Digits, grouped or not, in the given number system (the cardinal when null).
  const Fst& number(const NumberSystem* system = nullptr);
  // Digits read one by one, `space` between the words.
  const Fst& digitByDigit();
  const Language& language() const { return language_; }

 private:
  const Language& language_;
  std::map<const NumberSystem*, Fst> numbers_;
  Fst digits_;
  bool haveDigits_ = false;
};

// Reads white space between written words (ASCII, no-break and ideographic spaces), writes
// nothing.
Fst dropWhitespace();

}  // namespace grammars
