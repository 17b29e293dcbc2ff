/*
 * Turns TorchScript source, attribute arrays and a description into a model folder.
 * writeTorchScriptModel copies the arrays into module buffers through tensorCopy, compiles the
 * source against them, saves the module and writes the JSON description last. A source that does
 * not compile therefore leaves no newly written description. doublingModel supplies a ready model
 * for it.
 */
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

#include <torch/script.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

at::Tensor tensorCopy(const platform::MultiArray& array) {
  // A float16 array is widened to float32 for the copy and narrowed back to half at the end, so
  // the module keeps the declared type.
  const platform::MultiArray dense = array.copy(array.dataType() == platform::MultiArrayDataType::float16
                                                    ? platform::MultiArrayDataType::float32
                                                    : array.dataType());
  at::ScalarType type = at::kFloat;
  switch (dense.dataType()) {
    case platform::MultiArrayDataType::float64:
      type = at::kDouble;
      break;
    case platform::MultiArrayDataType::int32:
      type = at::kInt;
      break;
    case platform::MultiArrayDataType::int64:
      type = at::kLong;
      break;
    case platform::MultiArrayDataType::int8:
      type = at::kChar;
      break;
    default:
      break;
  }
  // from_blob only borrows the memory of dense, which is destroyed on return, so clone gives the
  // tensor its own storage.
  at::Tensor tensor =
      torch::from_blob(dense.dataPointer(), dense.shape(), at::TensorOptions().dtype(type)).clone();
  return array.dataType() == platform::MultiArrayDataType::float16 ? tensor.to(at::kHalf) : tensor;
}

}  // namespace

std::filesystem::path writeTorchScriptModel(const std::filesystem::path& folder,
                                            const TorchScriptModel& model) {
  std::filesystem::create_directories(folder);
  torch::jit::Module module("TestModel");
  // Buffers go in before define, because the compiler resolves names such as self.weight against
  // what the module already holds.
  for (const auto& [name, array] : model.attributes) module.register_buffer(name, tensorCopy(array));
  try {
    module.define(model.source);
    module.save((folder / "model.pt").string());
  } catch (const std::exception& error) {  // compiler reports are not c10::Error
    throw std::runtime_error(std::string("TorchScript model: ") + error.what());
  }
  std::ofstream json(folder / "model.json", std::ios::binary);
  json << model.description.toJson();
  if (!json) throw std::runtime_error("cannot write " + (folder / "model.json").string());
  return folder;
}

TorchScriptModel doublingModel() {
  using Type = platform::MultiArrayDataType;
  return {
      .source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": inputs["x"] * 2.0}
)",
      .description = {.inputs = {{"x", Type::float32, {1, -1}}}, .outputs = {{"y", Type::float32, {1, -1}}}}};
}

}  // namespace testing_support
