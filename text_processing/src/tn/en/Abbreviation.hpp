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

// "Main St." or "5th Ave": a name or a written ordinal, then a street-type abbreviation with or
// without its full stop, read as "Main street", "fifth avenue"; nothing for any other text.
std::optional<std::string> street(std::string_view text);

}  // namespace text_processing::tn::en::abbreviation
