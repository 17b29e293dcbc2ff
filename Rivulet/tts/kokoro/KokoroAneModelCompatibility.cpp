#include "Rivulet/tts/kokoro/KokoroAneModelCompatibility.hpp"

#include <fstream>
#include <iterator>

namespace rivulet::KokoroAneModelCompatibility {

namespace {
// The exact bytes; a declaration spelled any other way does not count.
constexpr std::string_view flexibleShapeAttribute = "[FlexibleShapeInformation =";
}  // namespace

bool isCurrent(const std::filesystem::path& folder, const std::string& name) {
  // A bundle in this runtime's own form (TorchScript with its description) is converted
  // with flexible shapes; only bundles carrying the other runtime's program are checked.
  std::error_code error;
  if (!std::filesystem::exists(folder / name / "model.mil", error) &&
      std::filesystem::is_regular_file(folder / name / "model.pt", error) &&
      std::filesystem::is_regular_file(folder / name / "model.json", error))
    return true;
  std::ifstream file(folder / name / "model.mil", std::ios::binary);
  if (!file) return false;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  return bytes.find(flexibleShapeAttribute) != std::string::npos;
}

std::vector<std::string> existingBundlesRequiringMigration(const std::filesystem::path& folder,
                                                           const std::set<std::string>& modelNames) {
  std::vector<std::string> legacy;
  for (const std::string& name : modelNames) {  // a std::set iterates in ascending order
    std::error_code error;
    if (!std::filesystem::exists(folder / name, error)) continue;
    if (!isCurrent(folder, name)) legacy.push_back(name);
  }
  return legacy;
}

}  // namespace rivulet::KokoroAneModelCompatibility
