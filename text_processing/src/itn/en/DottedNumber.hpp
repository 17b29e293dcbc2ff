// Numbers read in groups joined by "dot": addresses and versions such as *ten dot zero dot
// zero dot one* (10.0.0.1) or *one two three dot o dot four o* (123.0.40).
//
// Stateless; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::dotted_number {

// The groups of a lower-case text written with "." between them; nothing unless there are
// two groups or more and every word of every group is read.
std::optional<std::string> parse(std::string_view lowerText);

}  // namespace text_processing::itn::en::dotted_number
