// Standard base64 (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::base64 {

std::string encode(std::string_view bytes);
// nullopt when the text is not valid padded base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace platform::base64
