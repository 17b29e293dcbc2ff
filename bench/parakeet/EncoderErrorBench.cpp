// How far a Parakeet set's encoder lies from another's on real speech, on our runtime: each
// recording's first 15 s window through each set's preprocessor and encoder, and the
// relative RMS of the first set's encoder output from the second's over the window's frames.
// For the int8 encoder against float32 on the same recordings (Debian's read speech):
//
//   bench_parakeet_encoder_error INT8_SET FLOAT32_SET a.wav b.wav ...
//
// A set is a folder with Preprocessor.mlmodelc and Encoder.mlmodelc; a recording is 16 kHz
// mono 16-bit PCM. Not run by ctest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "platform/ml/Model.hpp"

namespace {

struct EncoderSet {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;

  explicit EncoderSet(const std::filesystem::path& folder) {
    platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
    configuration.threadCount = 4;
    preprocessor = platform::Model::load(folder / "Preprocessor.mlmodelc", configuration);
    encoder = platform::Model::load(folder / "Encoder.mlmodelc", configuration);
  }

  // The encoder's output (channels × frames, the window's valid frames) for `samples`.
  std::vector<std::vector<float>> encode(const std::vector<float>& samples) const {
    std::vector<float> window(rivulet::ASRConstants::maxModelSamples, 0.0f);
    const std::size_t length = std::min(samples.size(), window.size());
    std::copy_n(samples.begin(), length, window.begin());
    const platform::DictionaryFeatureProvider input =
        rivulet::AsrWindowFeatures::preparePreprocessorInput(window, static_cast<std::int64_t>(length));
    const platform::DictionaryFeatureProvider features = preprocessor->prediction(input);
    const platform::DictionaryFeatureProvider encoderInput =
        rivulet::AsrWindowFeatures::prepareEncoderInput(*encoder, features, input);
    const platform::DictionaryFeatureProvider output = encoder->prediction(encoderInput);
    const platform::MultiArray encoded = *output.featureValue("encoder");
    const auto frames = static_cast<std::int64_t>(output.featureValue("encoder_length")->value(0));
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(encoded.shape()[1]));
    for (std::int64_t c = 0; c < encoded.shape()[1]; ++c) {
      for (std::int64_t t = 0; t < frames; ++t)
        channels[c].push_back(static_cast<float>(encoded.value({0, c, t})));
    }
    return channels;
  }
};

std::vector<float> readRecording(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The chunks after the RIFF header, up to the samples.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, sizeof size);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      std::vector<float> samples;
      for (std::size_t i = at + 8; i + 1 < std::min<std::size_t>(bytes.size(), at + 8 + size); i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + i, sizeof sample);
        samples.push_back(static_cast<float>(sample) / 32768.0f);
      }
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error(path.string() + ": no samples");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_parakeet_encoder_error INT8_SET FLOAT32_SET a.wav ...\n");
    return 2;
  }
  const EncoderSet approximate(argv[1]);
  const EncoderSet exact(argv[2]);
  double sum = 0;
  for (int i = 3; i < argc; ++i) {
    const std::vector<float> samples = readRecording(argv[i]);
    const std::vector<std::vector<float>> a = approximate.encode(samples);
    const std::vector<std::vector<float>> b = exact.encode(samples);
    double error = 0;
    double size = 0;
    for (std::size_t c = 0; c < b.size(); ++c) {
      for (std::size_t t = 0; t < std::min(a[c].size(), b[c].size()); ++t) {
        error += (static_cast<double>(a[c][t]) - b[c][t]) * (static_cast<double>(a[c][t]) - b[c][t]);
        size += static_cast<double>(b[c][t]) * b[c][t];
      }
    }
    const double relative = std::sqrt(error / std::max(size, 1e-30));
    sum += relative;
    std::printf("%s: %zu frames, relative RMS %.2f %%\n", std::filesystem::path(argv[i]).filename().c_str(),
                b.empty() ? std::size_t{0} : b[0].size(), 100 * relative);
  }
  std::printf("mean relative RMS over %d recordings: %.2f %%\n", argc - 3, 100 * sum / (argc - 3));
  return 0;
}
