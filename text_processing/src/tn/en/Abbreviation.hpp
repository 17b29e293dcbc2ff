// Abbreviations whose reading depends on their neighbours: after a street's name "St." and
// "Dr." are a street and a drive, before a person's name a saint and a doctor (the
// whitelist's reading).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::abbreviation {

// A capitalised word of letters ("Main", "Elm", "McArthur").
bool isName(std::string_view word);

// Whether the full stop of `word` ("Dr.", "e.g.", "U.S.") belongs to a form that reads into the
// word after it (a title before a name, "e.g.", "No.", initials as in "U.S. Army"), so that a
// capitalised word after it does not start a new sentence.
bool leadsIntoNext(std::string_view word);

// Whether `word` is one of the words that open a sentence and are no part of a name ("We",
// "The", "It").
bool opensSentence(std::string_view word);

// "Main St.", "Old Mill St." or "5th Ave": a name of one or two words or a written ordinal, then a
// street-type abbreviation with or without its full stop, read as "Main street", "fifth avenue"; nothing for
// any other text.
std::optional<std::string> street(std::string_view text);

}  // namespace text_processing::tn::en::abbreviation
