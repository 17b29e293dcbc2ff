/*
 * Writes the tag text on the classify side, reads it back on the verbalize side, and keeps the
 * number readings that several classes share. The keys, quotes and braces that field and block
 * insert must match what readField and readBlock drop, so a change on one side needs its
 * counterpart on the other. readBlock also expects a space before the name and before the closing
 * brace, as the driver serializes them. Readings builds a grammar on first request and hands out a
 * reference to the stored one, so the reference lasts no longer than the Readings object.
 */
#include "text_processing/grammars/Fields.hpp"

#include <fst/project.h>

namespace grammars {

Fst field(const std::string& key, const Fst& value) {
  return concat({insert(key + ": \""), value, insert("\" ")});
}

Fst block(const std::string& name, const Fst& inner) {
  return concat({insert(name + " { "), inner, insert("} ")});
}

Fst tokenOf(const Fst& inner) { return concat({insert("tokens { "), inner, insert("} ")}); }

Fst nameToken(const Fst& words) { return tokenOf(field("name", words)); }

// The minus sign too: "−5".
Fst negative() { return unionOf({cross("-", "negative: \"-\" "), cross("−", "negative: \"-\" ")}); }

Fst fractionBar() { return unionOf({drop("/"), drop("⁄")}); }

// Values never hold a double quote followed by a space: that ends them.
Fst anyValue() {
  const Fst other = anyCharExcept("\"");
  const Fst quote = accept("\"");
  return concat({star(unionOf({other, anyByteOf(" "), concat({plus(quote), other})})), star(quote)});
}

Fst readField(const std::string& key, const Fst& spoken) {
  return concat({drop(key + ": \""), spoken, drop("\" ")});
}

Fst readBlock(const std::string& name, const Fst& inner) {
  return concat({drop(" " + name + " { "), inner, drop(" } ")});
}

Fst readSteps(const Steps& steps, const std::string& space) {
  Fst out = accept("");
  bool first = true;
  for (const auto& step : steps) {
    // The space goes in with the step it precedes, so when an optional later step such as the year
    // is absent, its space is absent too.
    Fst one = concat({insert(first ? "" : space),
                      readField(step.key, concat({insert(step.prefix), anyValue(), insert(step.suffix)}))});
    append(out, step.optional ? optional(one) : one);
    first = false;
  }
  return out;
}

Fst readNegative(const Language& language) {
  return optional(concat({drop("negative: \"-\" "), insert(language.minus + language.space)}));
}

// The key is the system's address, so a system has to outlive this object. Map entries do not
// move, so references handed out earlier survive later insertions.
const Fst& Readings::words(const NumberSystem* system) {
  if (!system) system = &language_.cardinal;
  auto found = words_.find(system);
  if (found != words_.end()) return found->second;
  return words_.emplace(system, numberWords(*system, system->maxDigits)).first->second;
}

const Fst& Readings::digits() {
  if (haveWritten_) return written_;
  // A copy, because Project changes its argument and the cached words must keep their output side.
  Fst domain = words();
  ::fst::Project(&domain, ::fst::ProjectType::INPUT);
  Fst reading = domain;
  if (!language_.groupSeparator.empty()) {
    Fst grouped = ungroupDigits(language_.groupSeparator);
    if (language_.indianGrouping) grouped = unionOf({grouped, ungroupIndianDigits(language_.groupSeparator)});
    for (const auto& separator : language_.moreGroupSeparators)
      grouped = unionOf({grouped, ungroupDigits(separator)});
    // Composed from the inside out: ungrouping runs before the covered numbers are checked, and
    // native digits are turned into ASCII before that.
    reading = compose(grouped, reading);
  }
  if (!language_.nativeDigits.empty()) {
    // The language's own digits (and the separators) read as the ASCII ones.
    Pairs digits = language_.nativeDigits;
    for (char c : std::string("0123456789") + language_.groupSeparator) {
      digits.emplace_back(std::string(1, c), std::string(1, c));
    }
    reading = compose(plus(stringMap(digits)), reading);
  }
  optimize(reading);
  written_ = reading;
  haveWritten_ = true;
  return written_;
}

const Fst& Readings::digitByDigit() {
  if (!haveDigits_) {
    Pairs pairs;
    for (int d = 0; d < 10; ++d) pairs.emplace_back(std::to_string(d), language_.digits[d]);
    const Fst one = stringMap(pairs);
    digits_ = concat({one, star(concat({insert(language_.space), one}))});
    haveDigits_ = true;
  }
  return digits_;
}

Fst plainDigits() { return plus(digit()); }

Fst dropWhitespace() {
  return plus(unionOf(
      {drop(" "), drop("\t"), drop("\r"), drop("\n"), drop("\u00A0"), drop("\u202F"), drop("\u3000")}));
}

}  // namespace grammars
