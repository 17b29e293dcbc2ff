// A model store's loader for tests of stores whose compiled models exist as files only: it
// records each load by name with the compute units asked for, and hands out a scripted model
// whose predictions the test answers by that name.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/Model.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace testing_support {

class ScriptedModelLoads {
 public:
  using Name = std::function<std::string(const std::filesystem::path& model)>;
  using Answer = std::function<platform::FeatureDictionary(const std::string& name,
                                                           const platform::FeatureProvider& input)>;
  // The description a model of that name gives (empty when not given).
  using Describe = std::function<platform::ModelDescription(const std::string& name)>;
  using Loader = std::function<std::shared_ptr<platform::Model>(const std::filesystem::path&,
                                                                const platform::ModelConfiguration&)>;

  Loader loader(Name nameOf, Answer answer, Describe describe = {}) {
    return [this, nameOf = std::move(nameOf), answer = std::move(answer), describe = std::move(describe)](
               const std::filesystem::path& path, const platform::ModelConfiguration& configuration) {
      const std::string name = nameOf(path);
      loads.push_back(name);
      units[name] = configuration.computeUnits;
      return std::make_shared<FakeModel>(
          describe ? describe(name) : platform::ModelDescription{},
          [answer, name](const platform::FeatureProvider& input, auto*) { return answer(name, input); });
    };
  }

  // Writes each of `models` (folders relative to `repo`) as a compiled model that exists as
  // files only, for the loader to answer.
  static void writeModelFiles(const std::filesystem::path& repo, const std::vector<std::string>& models) {
    for (const std::string& model : models) {
      writeFile(repo / model / "model.pt", "");
      writeFile(repo / model / "model.json", "");
    }
  }

  std::vector<std::string> loads;
  std::map<std::string, platform::ComputeUnits> units;
};

}  // namespace testing_support
