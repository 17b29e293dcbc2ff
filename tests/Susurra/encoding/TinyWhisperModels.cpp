/*
 * Writes two small TorchScript models that chain: the mel model's output has the name and shape
 * the encoder takes as input. Their arithmetic is simple enough for tests to work out expected
 * values by hand.
 */
#include "tests/Susurra/encoding/TinyWhisperModels.hpp"

#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace susurra::test {

void writeTinyWhisperModels(const std::filesystem::path& folder) {
  using platform::MultiArrayDataType;
  testing_support::writeTorchScriptModel(
      folder / "MelSpectrogram.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["audio"].reshape([10, 160])
    energy = torch.log10((frames * frames).mean(1) + 1e-10)
    return {"melspectrogram_features": energy.reshape([1, 1, 1, 10]).repeat([1, 4, 1, 1])}
)",
       .description = {
           .inputs = {{"audio", MultiArrayDataType::float32, {kTinyWindow}}},
           .outputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, 4, 1, 10}}}}});
  platform::MultiArray weight({8, 4}, MultiArrayDataType::float32);
  // The weights cycle through -0.25, -0.125, 0, 0.125 and 0.25. Five values over four columns make
  // neighbouring rows differ: row 0 starts at -0.25, row 1 at 0.25.
  for (std::int64_t i = 0; i < 32; ++i) weight.setValue(i, 0.125 * (i % 5) - 0.25);
  testing_support::writeTorchScriptModel(
      folder / "AudioEncoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["melspectrogram_features"].reshape([4, 10])
    return {"encoder_output_embeds": torch.matmul(self.weight, mel).reshape([1, 8, 1, 10])}
)",
       .description = {.inputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, 4, 1, 10}}},
                       .outputs = {{"encoder_output_embeds", MultiArrayDataType::float32, {1, 8, 1, 10}}}},
       .attributes = {{"weight", weight}}});
}

}  // namespace susurra::test
