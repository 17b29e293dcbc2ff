// The two Brindle model sizes. Their raw values ("micro", "nano") are also their folders in
// the model repository.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

enum class BrindleVariant { micro, nano };

namespace BrindleVariants {

inline constexpr std::array<BrindleVariant, 2> allCases = {BrindleVariant::micro, BrindleVariant::nano};

// Exactly "micro" or "nano"; anything else (other letter case included) is no variant.
std::optional<BrindleVariant> fromRawValue(std::string_view rawValue);
std::string_view rawValue(BrindleVariant variant);
inline std::string_view subdirectory(BrindleVariant variant) { return rawValue(variant); }
Repo repo(BrindleVariant variant);

}  // namespace BrindleVariants
}  // namespace rivulet
