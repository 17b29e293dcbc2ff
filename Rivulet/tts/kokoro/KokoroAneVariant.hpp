// The Kokoro model sets: one per language, each in its own folder of the Kokoro repository.
#pragma once

#include <optional>
#include <string_view>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

enum class KokoroAneVariant { english, mandarin, japanese };

namespace KokoroAneVariants {

inline constexpr KokoroAneVariant allCases[] = {KokoroAneVariant::english, KokoroAneVariant::mandarin,
                                                KokoroAneVariant::japanese};

// "english", "mandarin", "japanese".
std::string_view rawValue(KokoroAneVariant variant);
// Exactly one of the three raw values (case-sensitive); nothing otherwise.
std::optional<KokoroAneVariant> fromRawValue(std::string_view rawValue);
Repo repo(KokoroAneVariant variant);
std::string_view defaultVoice(KokoroAneVariant variant);
// Whether the variant's voice packs live in the repository's "voices" folder.
bool useVoicesSubdir(KokoroAneVariant variant);

}  // namespace KokoroAneVariants
}  // namespace rivulet
