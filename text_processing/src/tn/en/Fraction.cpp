/*
 * Reads written fractions, with or without a whole number in front. parse first brings the text to
 * one form, with fraction characters spelled out and spaces around the slash closed, so that the
 * first space left marks the whole number. parseSimple then reads the part with the slash, and its
 * `mixed` flag changes the wording of one half.
 */
#include "text_processing/src/tn/en/Fraction.hpp"

#include "text_processing/src/core/FractionCharacters.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"

namespace text_processing::tn::en::fraction {
namespace {

// The denominator without an ordinal ending ("4th" is 4) when only digits precede it.
std::string_view dropOrdinalEnding(std::string_view denominator) {
  // Two characters or fewer cannot hold a digit and an ending, so they are returned as they are.
  if (denominator.size() <= 2) return denominator;
  const std::string ending = asciiLower(denominator.substr(denominator.size() - 2));
  const std::string_view digits = denominator.substr(0, denominator.size() - 2);
  if ((ending == "st" || ending == "nd" || ending == "rd" || ending == "th") && isDigits(digits))
    return digits;
  return denominator;
}

// Halves, thirds and quarters have their own words. Others use the ordinal, with an "s" unless the
// numerator is 1: 3/5 gives "three fifths".
std::string denominatorWord(std::int64_t numerator, std::int64_t denominator) {
  const bool one = numerator == 1;
  switch (denominator) {
    case 2:
      return one ? "half" : "halves";
    case 3:
      return one ? "third" : "thirds";
    case 4:
      return one ? "quarter" : "quarters";
    default:
      return ordinal::numberToOrdinalWords(denominator) + (one ? "" : "s");
  }
}

// "2½" is "2 1/2", "-¾" is "-3/4".
std::string spelledOut(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto* c = text::fractionCharacterAt(text.substr(i));
    if (!c) {
      out += text[i++];
      continue;
    }
    // Without this space "2½" would become "21/2", which is a different number.
    if (!out.empty() && isDigit(out.back())) out += ' ';
    out += std::to_string(c->numerator) + "/" + std::to_string(c->denominator);
    // A fraction character takes several bytes in UTF-8, so the index moves by its stored length.
    i += std::string_view(c->character).size();
  }
  return out;
}

}  // namespace

// Numerator and denominator may each carry a sign, and spaces around them are trimmed. Anything
// else that is not a digit, apart from an ordinal ending below the slash, declines the text.
std::optional<std::string> parseSimple(std::string_view text, bool mixed) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto numerator = toSignedI64(text::trim(text.substr(0, slash)));
  if (!numerator) return std::nullopt;
  const auto denominator = toSignedI64(dropOrdinalEnding(text::trim(text.substr(slash + 1))));
  if (!denominator) return std::nullopt;
  // A denominator of one has no fraction word of its own here: 5/1 gives "five over one".
  if (*denominator == 1) return numberToWords(*numerator) + " over one";
  // Applies only after a whole number: "2 1/2" gives "two and a half", while "1/2" alone gives
  // "one half".
  if (*numerator == 1 && mixed && *denominator == 2) return std::string("a half");
  const std::string word = denominatorWord(*numerator, *denominator);
  // "one one hundredth" says the one twice: 1/100 is "one hundredth".
  if (*numerator == 1 && word.starts_with("one ")) return word;
  return numberToWords(*numerator) + " " + word;
}

std::optional<std::string> parse(std::string_view text) {
  const std::string t = spelledOut(text::trim(text));
  if (t.find('/') == std::string::npos) return std::nullopt;
  // Closes one space on each side of the slash, so "2 1 / 2" becomes "2 1/2" and the search below
  // finds the space after the whole number.
  const std::string joined = text::replaceAll(text::replaceAll(t, " /", "/"), "/ ", "/");
  const std::size_t space = joined.find(' ');
  if (space == std::string::npos) return parseSimple(joined, false);
  const auto whole = toSignedI64(std::string_view(joined).substr(0, space));
  if (!whole) return std::nullopt;
  // A further number in this part, as in "2 3 1/2", leaves "3 1" as the numerator, which does not
  // convert, so the whole text is declined.
  auto fraction = parseSimple(text::trim(std::string_view(joined).substr(space + 1)), true);
  if (!fraction) return std::nullopt;
  return numberToWords(*whole) + " and " + *fraction;
}

}  // namespace text_processing::tn::en::fraction
