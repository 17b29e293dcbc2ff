/*
 * Encodes integers as audio levels and writes a TorchScript model that reads them back. The two
 * sides must agree on scale: codedSpeech divides a code by 64, while the model first divides the
 * frame mean by 32768, so it expects the waveform in 16-bit range. Code 3 becomes 0.046875,
 * arrives as 1536 and comes out as 3 again.
 */
#include "tests/Rivulet/support/CodedSpeech.hpp"

#include <string>

#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

std::vector<float> codedSpeech(const std::vector<std::int64_t>& codes, std::int64_t frameSamples) {
  std::vector<float> samples;
  for (const std::int64_t code : codes)
    samples.insert(samples.end(), static_cast<std::size_t>(frameSamples), static_cast<float>(code) / 64.0f);
  return samples;
}

platform::MultiArray codedFeatures(const std::vector<std::int64_t>& codes) {
  platform::MultiArray features({1, static_cast<std::int64_t>(codes.size()), 560},
                                platform::MultiArrayDataType::float32);
  // The array is filled flat, so frame t starts at t * 560; frame 2 writes element 1120.
  for (std::size_t t = 0; t < codes.size(); ++t)
    features.data<float>()[t * 560] = static_cast<float>(codes[t]);
  return features;
}

void writeCodedPreprocessor(const std::filesystem::path& folder, const std::string& baseName,
                            std::int64_t frameSamples) {
  // The frame size travels as a model attribute because the script text is fixed. The script drops
  // a partial last frame: 2500 samples at size 1000 give 2 features.
  platform::MultiArray frame({1}, platform::MultiArrayDataType::int64);
  frame.setValue(0, static_cast<double>(frameSamples));
  testing_support::writeTorchScriptModel(
      folder / (baseName + ".mlmodelc"),
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    size = int(self.frame[0])
    wave = inputs["waveform"]
    n = wave.size(1) // size
    means = wave[:, : n * size].reshape([1, n, size]).mean(dim=2)
    features = torch.zeros([1, n, 560])
    features[:, :, 0] = torch.round(means / 32768.0 * 64.0)
    return {"features": features}
)",
       .description = {.inputs = {{"waveform", platform::MultiArrayDataType::float32, {1, -1}}},
                       .outputs = {{"features", platform::MultiArrayDataType::float32, {1, -1, 560}}}},
       .attributes = {{"frame", frame}}});
}

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
  // Building the string from an iterator range keeps zero bytes, which silence is full of.
  const auto bytes = AudioWAV::data(samples, 16000, false);
  testing_support::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace rivulet::testing
