// Token id to vocabulary piece, as the model set's vocabulary file spells the pieces
// (word starts marked with U+2581).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace rivulet {

using Vocabulary = std::unordered_map<std::int64_t, std::string>;

}  // namespace rivulet
