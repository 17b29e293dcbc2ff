// The serialized forms of a token's fields offered to a verbalize grammar, one per ordering
// of each field list. Orderings come lazily, in lexicographic order of the fields' written
// positions (the written order first), so the first candidates cost nothing extra however
// many fields a block holds. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "text_processing/src/fst/TagParser.hpp"

namespace text_processing::fst {

// How many candidates one token may be offered before it gives up: a block of 7 fields
// alone has 5040 orders.
inline constexpr std::size_t kCandidateBudget = 1000;

// Calls `visit` with each candidate of `fields`, in order, until it returns true or
// `budget` candidates have been offered. A list holding `preserve_order` keeps its own
// order only (nested lists are still reordered). Returns true when `visit` accepted one.
bool forEachCandidate(const FieldList& fields, const std::function<bool(const std::string&)>& visit,
                      std::size_t budget = kCandidateBudget);

// The first `limit` candidates of `fields`, as forEachCandidate offers them.
std::vector<std::string> candidates(const FieldList& fields, std::size_t limit = kCandidateBudget);

}  // namespace text_processing::fst
