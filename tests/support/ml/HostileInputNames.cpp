/*
 * Builds the table of input name lists, and puts such a list into a model.json by parsing,
 * changing and rewriting its description.
 */
#include "tests/support/ml/HostileInputNames.hpp"

#include "platform/core/Files.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace testing_support {

std::vector<HostileInputNames> hostileInputNames(const std::string& fed) {
  return {
      {"Renamed", {"x"}},
      {"TenMegabytes", {std::string(10 << 20, 'x')}},
      {"ControlCharacters", {fed + "\n\x01\x1b[2J"}},
      {"OneAdded", {fed, "extra"}},
      {"NoneDeclared", {}},
  };
}

void declareInputs(const std::filesystem::path& modelFolder, const std::vector<std::string>& inputs) {
  const std::filesystem::path path = modelFolder / "model.json";
  platform::ModelDescription description = platform::ModelDescription::parse(*platform::files::read(path));
  // Copied, not referenced, because clear() destroys the original. With no declared input, at(0)
  // throws before the file is written.
  const platform::FeatureDescription first = description.inputs.at(0);
  description.inputs.clear();
  for (const auto& name : inputs) description.inputs.push_back({name, first.type, first.shape});
  writeFile(path, description.toJson());
}

}  // namespace testing_support
