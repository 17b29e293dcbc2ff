// A hub holding the Parakeet repository's required models as tiny compiled models, a scratch
// models folder, and the means to fill the local cache with the hub's copy; for the tests of
// the loads with recovery.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Rivulet/models/ModelNames.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

// A tiny compiled model whose output is its input scaled by `factor`.
inline testing_support::TorchScriptModel scaler(double factor) {
  using Type = platform::MultiArrayDataType;
  return {
      .source =
          "def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:\n"
          "    return {\"y\": inputs[\"x\"] * " +
          std::to_string(factor) + "}\n",
      .description = {.inputs = {{"x", Type::float32, {1, -1}}}, .outputs = {{"y", Type::float32, {1, -1}}}}};
}

class CompiledParakeetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once: compiling TorchScript takes a moment.
    if (!compiled->empty()) return;
    testing_support::TemporaryDirectory scratch;
    int index = 1;
    for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt)) {
      const std::filesystem::path folder =
          testing_support::writeTorchScriptModel(scratch / name, scaler(index++));
      for (const char* file : {"model.pt", "model.json"})
        (*compiled)[name + "/" + file] = testing_support::readFile(folder / file);
    }
  }
  void SetUp() override {
    for (const auto& [path, bytes] : *compiled) env.hub.addFile(remote, path, bytes);
  }
  // Puts the hub's copy of the repository into the local cache.
  void fillCache() {
    for (const auto& [path, bytes] : *compiled) testing_support::writeFile(repoFolder / path, bytes);
  }
  std::size_t fileRequestCount() const {
    std::size_t count = 0;
    for (const auto& request : env.hub.requests())
      count += request.path.find("/resolve/main/") != std::string::npos;
    return count;
  }

  inline static std::map<std::string, std::string>* compiled = new std::map<std::string, std::string>();
  HubTestEnvironment env;
  const std::string remote = Repo(Repo::parakeetV3).remotePath();
  const std::filesystem::path models = env.folder / "models";
  const std::filesystem::path repoFolder = models / "parakeet-tdt-0.6b-v3";
};

}  // namespace rivulet::testing
