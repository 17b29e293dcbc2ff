/*
 * Builds Brindle models for tests in two ways. The first is in memory: the loader hands out fakes
 * that read the object's public fields at each prediction and record what they are asked, under
 * one mutex. The second is on disk: small TorchScript programs with the real tensor shapes, plus
 * the front end's files. Both put their files in the folder named after the variant's repository,
 * so a models root from either has the same layout.
 */
#include "tests/Rivulet/tts/brindle/support/BrindleTestModels.hpp"

#include <cmath>
#include <fstream>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

namespace {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using platform::MultiArrayDataType;
constexpr auto f32 = MultiArrayDataType::float32;
namespace Names = ModelNames::Brindle;

std::filesystem::path modelFolder(const std::filesystem::path& root, BrindleVariant variant) {
  return root / BrindleVariants::repo(variant).folderName();
}

}  // namespace

ScriptedBrindle::ScriptedBrindle(BrindleVariant variant) : variant_(variant) {
  const auto folder = modelFolder(folder_.path(), variant);
  // Only empty directories are made. The loader below uses nothing but the last component of the
  // path it is given, so there is no content to read.
  for (const auto& name : Names::requiredModels()) std::filesystem::create_directories(folder / name);
  audio = [](const FeatureProvider& input) {
    const auto z = *input.featureValue("z_p");
    const auto channels = z.shape()[1];
    const auto bucket = z.shape()[2];
    MultiArray out({1, bucket * 256}, f32);
    for (std::int64_t f = 0; f < bucket; ++f) {
      double mean = 0;
      for (std::int64_t c = 0; c < channels; ++c) mean += z.value({0, c, f});
      // Dividing by the channel count turns the sum into a mean: with 128 channels all at 1.0 the
      // sum is 128, and each of the 256 samples of that frame is 0.1.
      for (int k = 0; k < 256; ++k) out.setValue({0, f * 256 + k}, 0.1 * mean / channels);
    }
    return FeatureDictionary{{"audio", out}};
  };
}

BrindleModelStore::Loader ScriptedBrindle::loader() {
  // Captures this, as do the fakes it returns, so the object must outlive the loader and every
  // model loaded through it. In exchange, frames, logDeviation and audio can still be changed
  // after loading and take effect at the next prediction.
  return [this](const std::filesystem::path& path,
                const platform::ModelConfiguration&) -> std::shared_ptr<platform::Model> {
    const auto file = path.filename().string();
    {
      std::lock_guard guard(lock_);
      loaded_.push_back(file);
    }
    // The encoder is picked by its exact name; any other file, whatever its bucket, gets the
    // recording synthesizer.
    if (file == Names::encoderFile)
      return std::make_shared<testing_support::FakeModel>(
          platform::ModelDescription{}, [this](const FeatureProvider& input, auto*) {
            const int channels = BrindleConstants::interChannels(variant_);
            const auto mask = *input.featureValue("x_mask");
            MultiArray means({1, channels, 512}, f32), deviations({1, channels, 512}, f32),
                logw({1, 1, 512}, f32);
            deviations.fill(logDeviation);
            for (std::int64_t i = 0; i < 512; ++i) {
              const double count = i < static_cast<std::int64_t>(frames.size()) ? frames[i] : 1.0;
              // With 3 scripted frames this is ln 2.5, so the duration is 2.5 and rounds up to 3
              // with half a frame to spare for float error. A count of 0.5 or less has no finite
              // logarithm.
              logw.setValue({0, 0, i}, std::log(count - 0.5) * mask.value({0, 0, i}));
              // The mean tells position and channel apart: id 3 in channel 2 gets 0.032, so a test
              // can see which id a latent frame came from.
              for (int c = 0; c < channels; ++c) means.setValue({0, c, i}, 0.01 * i + 0.001 * c);
            }
            return FeatureDictionary{{"m_p", means}, {"logs_p", deviations}, {"logw", logw}};
          });
    return std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{}, [this](const FeatureProvider& input, auto*) {
          FeatureDictionary copied;
          // Each array is copied, so the record stays as it was at the call even if the caller
          // reuses its input buffers.
          for (const auto& name : input.featureNames())
            copied.emplace(name, input.featureValue(name)->copy());
          {
            // The lock ends with this block, before audio runs. A scripted audio function may
            // therefore call synthesizerCalls() without deadlocking on the non-recursive mutex.
            std::lock_guard guard(lock_);
            synthesizerCalls_.push_back(copied);
          }
          return audio(input);
        });
  };
}

std::vector<std::string> ScriptedBrindle::loadedFiles() const {
  std::lock_guard guard(lock_);
  return loaded_;
}

std::vector<FeatureDictionary> ScriptedBrindle::synthesizerCalls() const {
  std::lock_guard guard(lock_);
  return synthesizerCalls_;
}

void writeBrindleFrontEnd(const std::filesystem::path& root) {
  const auto frontEnd = root / "kokoro";
  std::filesystem::create_directories(frontEnd);
  writeCopyingG2PModels(frontEnd);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(frontEnd / "us_lexicon_cache.json") << R"({
    "lower": {"hello": ["h", "ə", "l", "O"], "world": ["w", "ɜ", "ɹ", "l", "d"]},
    "caseSensitive": {"A": ["A"]}})";
}

const std::filesystem::path& brindleTinySet() {
  return testing_support::writtenOnce([](const std::filesystem::path& folder) {
    const auto models = modelFolder(folder, BrindleVariant::nano);
    // ln 1.5: every real id lasts 2 frames; padding positions are masked to 0 frames.
    testing_support::writeTorchScriptModel(
        models / Names::encoderFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["tokens"].float()
    mask = inputs["x_mask"]
    level = (ids / 178.0).reshape([1, 1, 512]).repeat([1, 128, 1])
    return {"m_p": level * mask, "logs_p": torch.zeros([1, 128, 512]) - 1.0,
            "logw": torch.zeros([1, 1, 512]) + 0.4054651 * mask - 100.0 * (1.0 - mask)}
)",
         .description = {
             .inputs = {{"tokens", MultiArrayDataType::int32, {1, 512}}, {"x_mask", f32, {1, 1, 512}}},
             .outputs = {
                 {"m_p", f32, {1, 128, 512}}, {"logs_p", f32, {1, 128, 512}}, {"logw", f32, {1, 1, 512}}}}});
    // Shapes are fixed per model, so each bucket needs its own. A frame's level is stretched over
    // 256 samples and clamped to at least 0.2, so a masked frame still carries a sine of amplitude
    // 0.16 instead of silence.
    for (const int bucket : BrindleConstants::frameBuckets)
      testing_support::writeTorchScriptModel(
          models / Names::synthesizerFile(bucket),
          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    level = torch.tanh(inputs["z_p"].mean(1)) * inputs["y_mask"][0]
    t = torch.arange(level.shape[1] * 256).float()
    return {"audio": 0.8 * torch.sin(t * 0.07) * level.repeat_interleave(256, 1).abs().clamp(0.2, 1.0)}
)",
           .description = {.inputs = {{"z_p", f32, {1, 128, bucket}}, {"y_mask", f32, {1, 1, bucket}}},
                           .outputs = {{"audio", f32, {1, bucket * 256}}}}});
    writeBrindleFrontEnd(folder);
  });
}

}  // namespace rivulet::testing
