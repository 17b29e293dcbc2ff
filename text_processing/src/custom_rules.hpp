// The process-wide table of the user's replacement rules.
//
// A list of (lower-cased spoken form, written form) pairs under a reader-writer lock:
// lookups share it for one lookup, changes hold it exclusively for one change. Callers
// pass valid UTF-8; the C boundary filters everything else out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_processing::custom_rules {

// Replaces the written form of the rule whose spoken form equals lower-case(spoken), or
// appends a new rule at the end.
void add_rule(std::string_view spoken, std::string_view written);
// Removes every rule whose spoken form equals lower-case(spoken); true when any went.
bool remove_rule(std::string_view spoken);
void clear_rules();
std::size_t rule_count();

// The written form of the first rule whose spoken form equals the trimmed, lower-cased
// text; nothing when no rule matches.
std::optional<std::string> parse(std::string_view text);

// As `parse`, for a probe that is already trimmed and lower-cased.
std::optional<std::string> find(std::string_view probe);

// The spoken forms of the rules that have the lower-case word `word` among their words.
std::vector<std::string> spoken_forms_containing(std::string_view word);

// True when some rule's spoken form begins with the lower-case word `first_word` (followed
// by a space or nothing): spans that begin with any other word need no lookup.
bool may_begin_with(std::string_view first_word);

}  // namespace text_processing::custom_rules
