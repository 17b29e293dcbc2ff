// The model.json input names a family's loader must refuse, for the tables of its tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct HostileInputNames {
  const char* name;
  std::vector<std::string> inputs;  // declared in model.json instead of the one fed
};

// For a stage fed the one input `fed`: renamed, 10 MB of "x", with control characters, one
// input added, and none declared.
std::vector<HostileInputNames> hostileInputNames(const std::string& fed);

// Rewrites `modelFolder`/model.json to declare `inputs`, each with the type and shape of its
// first declared input.
void declareInputs(const std::filesystem::path& modelFolder, const std::vector<std::string>& inputs);

}  // namespace testing_support
