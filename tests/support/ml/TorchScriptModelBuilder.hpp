// Writes small compiled models for tests: TorchScript source compiled in process, saved
// as "model.pt" beside the "model.json" of its description.
//
//   writeTorchScriptModel(folder / "Doubler.mlmodelc", {
//       .source = R"(
//   def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
//       return {"y": inputs["x"] * 2.0}
//   )",
//       .description = {.inputs = {{"x", MultiArrayDataType::float32, {1, -1}}},
//                       .outputs = {{"y", MultiArrayDataType::float32, {1, -1}}}}});
//
// `attributes` become tensors of the module (`self.weight` in the source), copied from
// the arrays. Stateful models take `state: Dict[str, Tensor]` as a second argument.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/ml/ModelDescription.hpp"
#include "platform/ml/MultiArray.hpp"

namespace testing_support {

struct TorchScriptModel {
  std::string source{};  // one or more TorchScript methods (forward and named functions)
  platform::ModelDescription description{};
  std::map<std::string, platform::MultiArray> attributes{};
};

// Creates `folder` with model.pt and model.json and returns it. Throws std::runtime_error
// with the TorchScript compiler's message when the source does not compile.
std::filesystem::path writeTorchScriptModel(const std::filesystem::path& folder,
                                            const TorchScriptModel& model);

// y = 2x over any length: a model whose calls are cheap and whose answer is known.
TorchScriptModel doublingModel();

}  // namespace testing_support
