// Number words inside idioms of rough counts: in *a few hundred people* or *a couple of
// thousand dollars* the scale word tells a size, not a number to write in digits.
//
// Stateless; safe to call from any thread.
#pragma once

#include <string>
#include <vector>

namespace text_processing::itn::en::idiom {

// For each lower-case token of a sentence: true when it is a scale word of a rough count,
// that is, after "few", "several", "many", "couple" or "couple of", or after another such
// scale word (*a few hundred thousand*). A scale word after a number already written in
// digits (*2 million*) is kept the same way: read alone it would write a second number.
std::vector<bool> roughCounts(const std::vector<std::string>& lowerTokens);

}  // namespace text_processing::itn::en::idiom
