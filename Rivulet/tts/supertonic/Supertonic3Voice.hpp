// The ten stock Supertonic-3 voices and their style files in the model repository.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet {

enum class Supertonic3Voice { f1, f2, f3, f4, f5, m1, m2, m3, m4, m5 };

inline constexpr std::array<Supertonic3Voice, 10> allSupertonic3Voices = {
    Supertonic3Voice::f1, Supertonic3Voice::f2, Supertonic3Voice::f3, Supertonic3Voice::f4,
    Supertonic3Voice::f5, Supertonic3Voice::m1, Supertonic3Voice::m2, Supertonic3Voice::m3,
    Supertonic3Voice::m4, Supertonic3Voice::m5};
inline constexpr Supertonic3Voice defaultSupertonic3Voice = Supertonic3Voice::m1;

// "F1" ... "M5".
std::string_view rawValue(Supertonic3Voice voice);
// Exact and case-sensitive.
std::optional<Supertonic3Voice> supertonic3Voice(std::string_view rawValue);
// Any letter case: "m1" and "M1" are both m1.
std::optional<Supertonic3Voice> supertonic3VoiceNamed(std::string_view name);
// "voice_styles/<raw value>.json", relative to the repository folder.
std::string fileName(Supertonic3Voice voice);

}  // namespace rivulet
