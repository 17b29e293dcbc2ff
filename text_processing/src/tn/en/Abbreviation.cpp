/*
 * Holds tables of abbreviations and sentence-opening words, and the tests that decide how a full
 * stop or a street name reads. The street reader splits its text at the last space, checks the
 * type on the right, then accepts a name or a written ordinal on the left. The other tests answer
 * yes or no about a single word. Table lookups are exact and mind capitals.
 */
#include "text_processing/src/tn/en/Abbreviation.hpp"

#include <array>

#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"

namespace text_processing::tn::en::abbreviation {
namespace {

struct StreetType {
  std::string_view written, spoken;
};
// Keys are written without a full stop, because the lookup removes one first. *St* and *St.*
// match, *st* and *ST* do not.
constexpr std::array<StreetType, 10> kStreetTypes = {{{"St", "street"},
                                                      {"Dr", "drive"},
                                                      {"Ave", "avenue"},
                                                      {"Rd", "road"},
                                                      {"Blvd", "boulevard"},
                                                      {"Ln", "lane"},
                                                      {"Ct", "court"},
                                                      {"Pl", "place"},
                                                      {"Hwy", "highway"},
                                                      {"Pkwy", "parkway"}}};

// Takes off at most one full stop. The returned view points into the constant table, so it
// outlives `word`.
std::optional<std::string_view> streetType(std::string_view word) {
  if (endsWith(word, ".")) word.remove_suffix(1);
  for (const auto& type : kStreetTypes)
    if (type.written == word) return type.spoken;
  return std::nullopt;
}

// Stored without the last full stop but with inner ones, since the caller strips only the end:
// *e.g.* arrives as *e.g*.
constexpr std::array<std::string_view, 17> kLeading = {"Dr",  "Mr",  "Mrs", "Ms",   "St",    "Prof",
                                                       "Gen", "Gov", "Sgt", "Capt", "Lt",    "Rev",
                                                       "No",  "e.g", "i.e", "vs",   "approx"};

// Words that open a sentence and name nothing: after one, the full stop before it ends a
// sentence even where the word before the stop could read into a name ("Pine St. We",
// "the U.S.A. It"), while "Wall St. Journal" and "U.S. Army" go on.
constexpr std::array<std::string_view, 79> kSentenceOpeners = {
    "I",         "We",      "You",  "He",    "She",  "It",    "They",      "This",     "That",    "These",
    "Those",     "There",   "Then", "The",   "A",    "An",    "But",       "And",      "So",      "Yet",
    "Or",        "My",      "Our",  "His",   "Her",  "Its",   "Their",     "Your",     "If",      "When",
    "After",     "Now",     "Here", "Today", "What", "Why",   "How",       "Who",      "Where",   "Later",
    "Last",      "Next",    "In",   "On",    "At",   "As",    "For",       "From",     "With",    "Some",
    "Many",      "Most",    "All",  "Every", "Each", "Since", "While",     "Although", "Because", "Before",
    "Once",      "Both",    "Also", "Still", "Even", "Soon",  "Yesterday", "Tomorrow", "Tonight", "However",
    "Meanwhile", "Instead", "Is",   "Are",   "Was",  "Were",  "Will",      "Can",      "Not"};

}  // namespace

// The word must come bare: *We* matches, *We,* with its comma does not.
bool opensSentence(std::string_view word) {
  for (auto opener : kSentenceOpeners)
    if (word == opener) return true;
  return false;
}

bool leadsIntoNext(std::string_view word) {
  while (endsWith(word, ".")) word.remove_suffix(1);
  // A word made up of full stops alone is empty by now, and the loop over its characters would
  // otherwise accept it.
  if (word.empty()) return false;
  for (auto leading : kLeading)
    if (word == leading) return true;
  // Capitals and inner stops pass as initials: *U.S.* has become *U.S* and is accepted, and so is
  // any word all in capitals. One small letter or digit is enough to refuse.
  for (char c : word)
    if (!isUpper(c) && c != '.') return false;
  return true;
}

// Needs a capital, then letters only, at least one of them small. That keeps initials out: *USA*
// is no name, and a single *A* is too short.
bool isName(std::string_view word) {
  if (word.size() < 2 || !isUpper(word[0])) return false;
  bool lower = false;
  for (char c : word.substr(1)) {
    if (!isLetter(c)) return false;
    lower |= isLower(c);
  }
  return lower;
}

std::optional<std::string> street(std::string_view text) {
  // The last space parts the type from the name, so *Old Mill St.* gives *Old Mill* and *St.*. The
  // text is not trimmed: a space at its end leaves an empty type and no answer.
  const std::size_t space = text.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(0, space);
  const auto type = streetType(text.substr(space + 1));
  if (!type) return std::nullopt;
  // A name of two words ("Old Mill St.") reads as written, so that no other reading takes
  // its words apart.
  if (const std::size_t inner = name.find(' '); inner != std::string_view::npos) {
    const std::string_view first = name.substr(0, inner);
    const std::string_view second = name.substr(inner + 1);
    // `second` may still hold a space when the name has three words; `isName` then refuses it,
    // which is what limits names to two. A street type inside the name, as in *Main St Dr.*, is
    // refused too.
    if (isName(first) && isName(second) && !streetType(first) && !streetType(second))
      return std::string(name) + " " + std::string(*type);
    return std::nullopt;
  }
  if (isName(name) && !streetType(name)) return std::string(name) + " " + std::string(*type);
  // The first character must be a digit, so an ordinal counts here only in its written form: *5th
  // Ave* gives *fifth avenue*.
  if (auto ordinal = ordinal::parse(name); ordinal && isDigit(name[0]))
    return *ordinal + " " + std::string(*type);
  return std::nullopt;
}

}  // namespace text_processing::tn::en::abbreviation
