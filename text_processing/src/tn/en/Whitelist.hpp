// Fixed written abbreviations read as words (Dr. "doctor", e.g. "for example") and spelled
// initials merged (U.S.A. "USA").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::whitelist {

// Single capital letters between full stops and spaces, joined ("J. R. R." gives "JRR").
std::optional<std::string> mergeInitials(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::whitelist
