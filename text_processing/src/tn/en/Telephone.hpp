// Telephone numbers read in digit groups: (555) 123-4567 "five five five, one two three,
// four five six seven"; 1-800-FLOWERS "one, eight hundred, FLOWERS".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_processing::tn::en::telephone {

// The runs of ASCII digits, ended by separators; other characters are skipped.
std::vector<std::string> splitPhoneGroups(std::string_view text);

// "555-0123" or "0123-4567" split at its hyphen: a local number, not a range of two
// quantities. Round numbers counting up ("500-1000") stay a range.
bool isLocalNumber(std::string_view left, std::string_view right);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::telephone
