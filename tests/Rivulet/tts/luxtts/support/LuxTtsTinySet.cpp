/*
 * Writes runnable models, a phoneme table and an empty configuration into one folder for tests
 * that run real inference. The sources are plain arithmetic on their inputs, with no weights and
 * no random numbers, and their output shapes must agree with the descriptions passed beside them.
 */
#include "tests/Rivulet/tts/luxtts/support/LuxTtsTinySet.hpp"

#include "tests/Rivulet/tts/luxtts/support/LuxTtsModelShapes.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::luxtts_testing {

using testing_support::writeFile;
using testing_support::writeTorchScriptModel;

std::filesystem::path tinyTorchScriptSet() {
  return testing_support::writtenOnce([](const std::filesystem::path& base) {
    const auto folder = base / "luxtts";
    // A mask of 1 zeroes the id, so a padded slot gives -1.0 in all 100 features; id 3 gives 3 *
    // 0.1 - 1.0 = -0.7.
    writeTorchScriptModel(folder / "gpu" / "TextEncoder.mlmodelc", {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["tokens"].float() * (1.0 - inputs["padding_mask"])
    return {"token_embeds": ids.unsqueeze(2).repeat(1, 1, 100) * 0.1 - 1.0}
)",
                                                                    .description = textEncoderDescription()});
    // The velocity is the full distance to the target when guidance is 3, and zero on padded
    // frames. The terms times 0.0 use an input without changing the result.
    writeTorchScriptModel(folder / "gpu" / "FmDecoder.mlmodelc", {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    target = inputs["text_condition"] + inputs["speech_condition"] * 0.0
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    v = (target - inputs["x"]) * keep * inputs["guidance_scale"] / 3.0 + inputs["t"] * 0.0
    return {"v": v}
)",
                                                                  .description = decoderDescription()});
    // Each frame's mean is repeated 512 times, so bucket 282 gives 144384 samples; tanh keeps them
    // within -1 and 1.
    for (int bucket : {282, 555})
      writeTorchScriptModel(folder / "vocoder" / ("Vocoder" + std::to_string(bucket) + ".mlmodelc"),
                            {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["mel"].mean(dim=1)
    return {"audio": torch.tanh(frames.repeat_interleave(512, dim=1) * 0.05)}
)",
                             .description = vocoderDescription(bucket)});
    writeFile(folder / "tokens.txt",
              "_\t0\nh\t1\n\u0259\t2\nl\t3\no\t4\n\u028A\t5\n \t6\n\u02C8\t7\n,\t8\n.\t9\n");
    writeFile(folder / "config.json", "{}");
  });
}

}  // namespace rivulet::luxtts_testing
