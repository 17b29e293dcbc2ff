// Runs one grammar over one text: the output of the lowest-weight path. Thread-safe: the
// grammar is only read, and each thread builds its compositions in buffers of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_processing/src/fst/Grammar.hpp"

namespace text_processing::fst {

// Composes the text's bytes with `grammar` (arcs sorted by input label) and returns the output
// bytes of the cheapest path (as UTF-8, invalid sequences replaced by U+FFFD). Equal-cost
// paths resolve to the one relaxed first in depth-first topological order. Nothing when the
// grammar accepts no path or the output is empty.
std::optional<std::string> apply(const Grammar& grammar, std::string_view text);

}  // namespace text_processing::fst
