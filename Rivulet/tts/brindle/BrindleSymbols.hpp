// The 178-entry symbol table of the Brindle models, by Unicode scalar: "_" (padding), 16
// punctuation marks ending with the space, the ASCII letters and 109 phonetic scalars. The
// apostrophe stands twice; its later place (176) is its id. Stateless after a thread-safe
// first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::BrindleSymbols {

const std::u32string& symbols();
// The id of a scalar, or -1 outside the table.
std::int32_t idOf(char32_t scalar);

// One id per scalar of `phonemes` found in the table; others are dropped.
std::vector<std::int32_t> sequence(std::string_view phonemes);
// [0, t0, 0, t1, ..., 0, tn-1, 0]; an empty list gives [0].
std::vector<std::int32_t> intersperse(const std::vector<std::int32_t>& ids);

}  // namespace rivulet::BrindleSymbols
