// The grammar members carried in the executable's read-only data; the build's grammar
// generator writes them and the table that finds them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace text_processing::fst {

// The gzip member embedded under `fileName` (like "de_verbalize.fst"), or an empty span.
std::span<const std::uint8_t> embeddedMember(std::string_view fileName);

}  // namespace text_processing::fst
