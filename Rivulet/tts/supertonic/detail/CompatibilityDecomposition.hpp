// Unicode compatibility decomposition (NFKD) of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace rivulet::supertonic_detail {

// Ill-formed UTF-8 comes back with its bad sequences replaced by U+FFFD.
std::string decomposeCompatibility(std::string_view text);

}  // namespace rivulet::supertonic_detail
