// Cuts a long phoneme string (or any text) into chunks of at most `maxLength` characters
// (grapheme clusters), cutting after white space or a boundary mark where it can, hard
// where it cannot. Chunks never start or end with white space; empty ones are dropped.
// Stateless; thread-safe.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::PhonemeChunker {

// , . ; : ! ? … —
const std::set<std::string, std::less<>>& defaultBoundaryPunctuation();

// A `maxLength` below 1 is taken as 1.
std::vector<std::string> chunk(
    std::string_view text, std::size_t maxLength,
    const std::set<std::string, std::less<>>& boundaryPunctuation = defaultBoundaryPunctuation());

}  // namespace rivulet::PhonemeChunker
