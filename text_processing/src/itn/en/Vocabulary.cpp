/*
 * Answers whether a token can belong to anything the parsers of the sentence cascade read, by
 * looking it up in one set of words. The set joins the hand-written list with the words of the
 * measure unit table and is filled on the first lookup; isKnownToken() then also tries the token
 * with a glued ending taken off. A word that a parser reads but this set lacks keeps that parser
 * from seeing its span, so a new parser word has to be added here too, whereas a surplus word only
 * costs search time.
 */
#include "text_processing/src/itn/en/Vocabulary.hpp"

#include <array>
#include <unordered_set>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Measure.hpp"

namespace text_processing::itn::en::vocabulary {
namespace {

// Word lists of the parsers, spelled out once here; a table-driven test compares the
// sentence cascade with and without this filter on the parsers' own examples.
// A table laid out by hand.
// clang-format off
constexpr std::string_view kWords[] = {
    // Numbers and their signs.
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve",
    "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty",
    "fifty", "sixty", "seventy", "eighty", "ninety", "hundred", "thousand", "lakh", "million", "crore", "billion",
    "trillion", "quadrillion", "quintillion", "sextillion", "oh", "o", "a", "and", "minus", "negative", "point",
    // Ordinals.
    "zeroth", "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth",
    "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth",
    "nineteenth", "twentieth", "thirtieth", "fortieth", "fiftieth", "sixtieth", "seventieth", "eightieth",
    "ninetieth", "hundredth", "thousandth", "millionth", "billionth",
    // Money.
    "dollar", "dollars", "cent", "cents", "won", "yen", "yuan", "united", "states",
    // Measures beyond the unit table.
    "per", "square", "cubic", "foot", "feet", "mile", "miles", "hour", "hours", "gram", "grams", "meter", "meters",
    "liter", "liters", "litre", "litres", "second", "seconds", "minute", "minutes", "hectare", "hectares",
    "kilogram", "kilograms", "kilometer", "kilometers", "decimeter", "decimeters", "deci", "centimeter",
    "centimeters", "millimeter", "millimeters", "micrometer", "micrometers", "nanometer", "nanometers",
    "milliliter", "milliliters",
    // Dates.
    "january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
    "december", "the", "of", "quarter", "b", "c", "bc", "d", "ad", "twenties", "thirties", "forties", "fifties",
    "sixties", "seventies", "eighties", "nineties",
    // Times.
    "past", "half", "to", "'", "clock", "oclock", "min", "mins", "m", "am", "a.m", "p", "pm", "p.m", "in", "morning",
    "afternoon", "evening", "g", "t", "e", "s", "gmt", "est", "pst", "cst", "mst",
    // Whitelist phrases.
    "l", "i", "x", "cat", "u", "n", "r", "for", "example", "doctor", "misses", "mister", "saint",
    // Punctuation words.
    "exclamation", "mark", "question", "open", "close", "parenthesis", "left", "right", "bracket", "brace",
    "double", "single", "quote", "forward", "slash", "back", "period", "dot", "comma", "colon", "semicolon",
    "hyphen", "dash", "ellipsis", "ampersand", "asterisk", "at", "sign", "hash", "percent", "plus", "equals",
    "tilde", "underscore", "pipe",
};
// clang-format on

// Endings that the parsers find without a space in front of them.
constexpr std::string_view kGluedEndings[] = {
    "gmt",      "est",      "pst",     "cst",     "mst",     "trillion",  "thousand", "billion", "million",
    "twenties", "thirties", "forties", "fifties", "sixties", "seventies", "eighties", "nineties"};

// The set stores views, not copies. The literals above live as long as the program, and the text
// of the unit mappings must live as long as the set. A word listed twice, such as "second", is
// kept once.
const std::unordered_set<std::string_view>& known() {
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> set(std::begin(kWords), std::end(kWords));
    for (const auto& mapping : measure::getUnitMappings()) {
      // A unit of several words is entered word by word, as tokens are looked up one at a time.
      for (auto word : text::words(mapping.spoken)) set.emplace(word);
      std::string_view last = text::lastWord(mapping.spoken);
      // Adds the last word again after each final s is taken off, so a unit ending in "miles" also
      // admits "mile", and one ending in "glass" admits "glas" and "gla".
      while (last.ends_with('s')) {
        last.remove_suffix(1);
        set.emplace(last);
      }
    }
    return set;
  }();
  return words;
}

bool isWord(std::string_view token) { return known().contains(token); }

}  // namespace

bool isKnownToken(std::string_view lowerToken) {
  // The comparison is exact, so a token with a capital is not found.
  if (isWord(lowerToken)) return true;
  for (auto ending : kGluedEndings) {
    if (!lowerToken.ends_with(ending)) continue;
    // Only one ending is taken off, and the stem must itself be in the set: "fivethousand" leaves
    // "five" and is known, but "fivethousandgmt" leaves "fivethousand" and is not.
    const auto stem = lowerToken.substr(0, lowerToken.size() - ending.size());
    if (stem.empty() || isWord(stem)) return true;
  }
  return false;
}

}  // namespace text_processing::itn::en::vocabulary
