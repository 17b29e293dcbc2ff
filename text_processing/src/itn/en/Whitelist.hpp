// Fixed spoken phrases and their written forms: *doctor* dr., *for example* e.g., *s and p
// five hundred* S&P 500.
//
// The table is built once on first use; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::whitelist {

// Replaces the first whole-word occurrence of each phrase, in table order ("doctors" and
// "saintly" are left alone); a few phrases count only as the whole text. Nothing when no
// phrase occurs.
std::optional<std::string> parse(std::string_view text);

// How the sentence around a phrase is written. Lower-case text gets the table's lower-case
// forms; cased text (any capital in the sentence) gets the forms a reader expects there: a
// title such as *mister* is written Mr. before a name (a word with a capital) and stays a word
// elsewhere (*I saw the doctor*).
struct Surroundings {
  bool cased = false;
  std::string_view nextWord;  // the token right after the phrase; empty at the end
};

// The written form when the whole text is one phrase, with a capital when the text begins
// with one (*Doctor* gives Dr.); nothing otherwise. The sentence pipeline uses this form, so
// a phrase replaces its own words and the words around it are read by the other parsers.
std::optional<std::string> parsePhrase(std::string_view text, const Surroundings& around = {});

}  // namespace text_processing::itn::en::whitelist
