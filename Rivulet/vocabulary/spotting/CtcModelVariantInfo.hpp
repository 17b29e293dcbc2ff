// What each CTC keyword model variant is: its stable name, the name shown to people, the
// repository it is fetched from and its folder. Pure functions; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/models/Repo.hpp"
#include "Rivulet/vocabulary/CtcModelStore.hpp"

namespace rivulet {

// Every variant, the 110M hybrid first.
const std::vector<CtcModelVariant>& allCtcModelVariants();
// "ctc110m", "ctc06b".
std::string_view ctcModelVariantRawValue(CtcModelVariant variant);
// The variant of an exact raw value; nothing for another spelling or letter case.
std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view rawValue);
// "Parakeet CTC 110M (hybrid)", "Parakeet CTC 0.6B (pure)".
std::string_view ctcModelVariantDisplayName(CtcModelVariant variant);
Repo ctcModelVariantRepo(CtcModelVariant variant);
// The package's models folder, then the variant's repository folder. Nothing is checked.
std::filesystem::path ctcModelDefaultDirectory(CtcModelVariant variant);

}  // namespace rivulet
