// How long a model download may receive nothing from its server. A server that is only slow
// keeps the stall window and the retries; one that sends nothing at all is named to the user
// after kSilenceNoticeSeconds and ends its attempt after kSilenceLimitSeconds, so that the
// four attempts of a file with their pauses (1, 2 and 4 s) fail it within two minutes of
// silence. The notice's text is the one every screen and program shows.
#pragma once

#include <string_view>

namespace platform {

inline constexpr double kSilenceNoticeSeconds = 20.0;
inline constexpr double kSilenceLimitSeconds = 25.0;

inline constexpr std::string_view kNothingArrivesText =
    "Nothing has arrived from the model server for 20 seconds; still trying\u2026";

}  // namespace platform
