// Every occurrence of one text in another replaced, for the normalizers and decoders that
// rewrite fixed sequences.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with each occurrence of `from`, left to right and not overlapping, replaced by `to`
// (what `to` brings in is not looked at again). An empty `from` leaves the text as it is.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace platform
