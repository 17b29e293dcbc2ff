// Constants every synthesis engine shares.
#pragma once

#include <string_view>

namespace rivulet::TtsConstants {

inline constexpr std::string_view recommendedVoice = "af_heart";

}  // namespace rivulet::TtsConstants
