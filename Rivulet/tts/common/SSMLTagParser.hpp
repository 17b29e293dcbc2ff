// Finds the phoneme, sub and say-as elements of the synthesis front end's SSML subset with
// regular expressions. It is not an XML parser: no nesting (an element whose content holds
// "<" is not recognized, its inner element may be), no entities; an element without its
// required attribute is not recognized and stays as written. Stateless; thread-safe.
#pragma once

#include <string_view>
#include <vector>

#include "Rivulet/tts/common/SSMLParsedTag.hpp"

namespace rivulet::SSMLTagParser {

// The recognized elements, the one starting last first (a stable order for equal starts).
std::vector<SSMLParsedTag> parse(std::string_view text);

}  // namespace rivulet::SSMLTagParser
