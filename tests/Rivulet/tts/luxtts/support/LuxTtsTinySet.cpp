#include "tests/Rivulet/tts/luxtts/support/LuxTtsTinySet.hpp"

#include "platform/ml/MultiArrayDataType.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::luxtts_testing {

using platform::MultiArrayDataType;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

std::filesystem::path tinyTorchScriptSet() {
  static const TemporaryDirectory base;
  static const std::filesystem::path root = [] {
    using testing_support::writeTorchScriptModel;
    constexpr auto f32 = MultiArrayDataType::float32;
    constexpr auto i32 = MultiArrayDataType::int32;
    const auto folder = base / "luxtts";
    writeTorchScriptModel(
        folder / "gpu" / "TextEncoder.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["tokens"].float() * (1.0 - inputs["padding_mask"])
    return {"token_embeds": ids.unsqueeze(2).repeat(1, 1, 100) * 0.1 - 1.0}
)",
         .description = {.inputs = {{"tokens", i32, {1, 256}}, {"padding_mask", f32, {1, 256}}},
                         .outputs = {{"token_embeds", f32, {1, 256, 100}}}}});
    writeTorchScriptModel(folder / "gpu" / "FmDecoder.mlmodelc",
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    target = inputs["text_condition"] + inputs["speech_condition"] * 0.0
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    v = (target - inputs["x"]) * keep * inputs["guidance_scale"] / 3.0 + inputs["t"] * 0.0
    return {"v": v}
)",
                           .description = {.inputs = {{"t", f32, {1}},
                                                      {"x", f32, {1, 1024, 100}},
                                                      {"text_condition", f32, {1, 1024, 100}},
                                                      {"speech_condition", f32, {1, 1024, 100}},
                                                      {"guidance_scale", f32, {1}},
                                                      {"padding_mask", f32, {1, 1024}}},
                                           .outputs = {{"v", f32, {1, 1024, 100}}}}});
    for (int bucket : {282, 555})
      writeTorchScriptModel(folder / "vocoder" / ("Vocoder" + std::to_string(bucket) + ".mlmodelc"),
                            {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["mel"].mean(dim=1)
    return {"audio": torch.tanh(frames.repeat_interleave(512, dim=1) * 0.05)}
)",
                             .description = {.inputs = {{"mel", f32, {1, 100, bucket}}},
                                             .outputs = {{"audio", f32, {1, bucket * 512}}}}});
    writeFile(folder / "tokens.txt",
              "_\t0\nh\t1\n\u0259\t2\nl\t3\no\t4\n\u028A\t5\n \t6\n\u02C8\t7\n,\t8\n.\t9\n");
    writeFile(folder / "config.json", "{}");
    return base.path();
  }();
  return root;
}

}  // namespace rivulet::luxtts_testing
