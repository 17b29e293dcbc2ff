// Tells a Kokoro stage bundle made before flexible input shapes from a current one: a
// current bundle's program file ("model.mil") declares its flexible shapes. Stateless.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace rivulet::KokoroAneModelCompatibility {

// The suffix of a bundle moved aside while its replacement is fetched.
inline constexpr const char* backupSuffix = ".pre-flexible-shape-migration";

// Whether folder/name/model.mil can be read and holds the flexible-shape declaration, or the
// bundle is a TorchScript bundle (model.pt and model.json, no model.mil).
bool isCurrent(const std::filesystem::path& folder, const std::string& name);

// The names whose bundle exists in `folder` and is not current, sorted.
std::vector<std::string> existingBundlesRequiringMigration(const std::filesystem::path& folder,
                                                           const std::set<std::string>& modelNames);

}  // namespace rivulet::KokoroAneModelCompatibility
