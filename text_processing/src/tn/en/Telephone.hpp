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

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::telephone
