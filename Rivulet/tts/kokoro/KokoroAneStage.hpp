// The seven stages of the Kokoro chain, in chain order, each with its compiled bundle.
#pragma once

#include <optional>
#include <string_view>

namespace rivulet {

enum class KokoroAneStage { albert, postAlbert, alignment, prosody, noise, vocoder, tail };

namespace KokoroAneStages {

inline constexpr KokoroAneStage allCases[] = {
    KokoroAneStage::albert, KokoroAneStage::postAlbert, KokoroAneStage::alignment, KokoroAneStage::prosody,
    KokoroAneStage::noise,  KokoroAneStage::vocoder,    KokoroAneStage::tail};

// The case name: "albert", "postAlbert", ...
std::string_view rawValue(KokoroAneStage stage);
std::optional<KokoroAneStage> fromRawValue(std::string_view rawValue);
// "KokoroAlbert.mlmodelc" and so on.
std::string_view bundleName(KokoroAneStage stage);

}  // namespace KokoroAneStages
}  // namespace rivulet
