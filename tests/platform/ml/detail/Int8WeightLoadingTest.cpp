#include <ATen/Context.h>
#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <filesystem>
#include <string>

#include "platform/ml/detail/Int8WeightLoading.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/QuantizedLinear.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kInputs = 96;
constexpr std::int64_t kOutputs = 80;

// A model as the converter writes one: an int8 layer in a submodule, a constant the
// preparation function makes with it on either of two branches (as the encoders' position
// projections are made once at load) and a forward pass that uses both. Its layer quantizes its input to 7
// bits, which the mobile kernels ignore: run there, the layer would compute other numbers.
std::filesystem::path writePreparingModel(const std::filesystem::path& folder) {
  torch::manual_seed(3);
  torch::jit::Module layer("Layer");
  const c10::IValue packed =
      testing_support::packQuantizedLinear(torch::randn({kOutputs, kInputs}), torch::randn({kOutputs}));
  layer.register_attribute("packed", packed.type(), packed);
  testing_support::defineWithQuantizedOps(layer, R"(
def forward(self, x: Tensor) -> Tensor:
    return quantized.linear_dynamic(x, self.packed, True)
)");
  torch::jit::Module model("Preparing");
  model.register_module("layer", layer);
  model.register_attribute("probe", c10::TensorType::get(), torch::randn({6, kInputs}));
  model.register_attribute("prepared", c10::TensorType::get(), torch::zeros({6, kOutputs}));
  testing_support::defineWithQuantizedOps(model, R"(
def prepare(self) -> None:
    if self.probe.size(0) > 0:
        self.prepared = self.layer.forward(self.probe)
    else:
        self.prepared = self.layer.forward(self.probe) * 0.0

def forward(self, x: Tensor) -> Tensor:
    return self.layer.forward(x) + self.prepared
)");
  const auto path = folder / "model.pt";
  model.save(path.string());
  return path;
}

torch::jit::Module loadUnpacked(const std::filesystem::path& path) {
  const UnpackedInt8Loading unpacked;
  return torch::jit::load(path.string());
}

at::Tensor prepared(torch::jit::Module& model) {
  model.get_method("prepare")({});
  return model.attr("prepared").toTensor();
}

// The layers a preparation function or a forward pass still runs on the library's kernels
// compute what they computed when the library packed them at load, whether they read their
// weights from a submodule's attribute or, frozen, from a constant.
TEST(Int8WeightLoadingTest, LayersLeftToTheLibraryComputeWhatTheyDidWhenPackedAtLoad) {
  testing_support::TemporaryDirectory folder;
  const auto path = writePreparingModel(folder.path());
  torch::NoGradGuard noGradients;
  const at::Tensor x = torch::randn({5, 6, kInputs});
  torch::jit::Module reference = torch::jit::load(path.string());
  const at::Tensor referencePrepared = prepared(reference).clone();
  // Frozen before its preparation ran, with the zeros it was written with.
  const at::Tensor referenceOutput =
      torch::jit::freeze_module(torch::jit::load(path.string())).forward({x}).toTensor();

  const at::QEngine engine = at::globalContext().qEngine();
  torch::jit::Module unpacked = loadUnpacked(path);
  EXPECT_EQ(at::globalContext().qEngine(), engine) << "the load gives the engine back";
  EXPECT_FALSE(torch::equal(prepared(unpacked), referencePrepared))
      << "the fixture no longer tells the mobile kernels' numbers from the processor's";

  torch::jit::Module model = loadUnpacked(path);
  EXPECT_EQ(packLibraryInt8Layers(model, "prepare"), 1) << "a layer read twice is packed once";
  EXPECT_TRUE(torch::equal(prepared(model), referencePrepared));
  EXPECT_EQ(packLibraryInt8Layers(model, "no_such_function"), 0);

  torch::jit::Module frozen = torch::jit::freeze_module(loadUnpacked(path));
  EXPECT_EQ(packLibraryInt8Layers(frozen, "forward"), 1);
  EXPECT_TRUE(torch::equal(frozen.forward({x}).toTensor(), referenceOutput));
}

}  // namespace
}  // namespace platform::detail
