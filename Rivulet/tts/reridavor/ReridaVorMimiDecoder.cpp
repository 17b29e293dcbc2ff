#include "Rivulet/tts/reridavor/ReridaVorMimiDecoder.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

namespace rivulet::ReridaVorMimiDecoder {
namespace fs = std::filesystem;

ReridaVorMimiState loadInitialState(const fs::path& languageRoot, const ReridaVorMimiKeys& keys) {
  const fs::path folder = languageRoot / "constants_bin" / "mimi_init_state";
  ReridaVorMimiState state;
  for (const auto& [name, shape] : keys.stateShapes) {
    platform::MultiArray array = detail::floatArray(shape);
    const bool hasZeroDimension =
        std::any_of(shape.begin(), shape.end(), [](std::int64_t d) { return d == 0; });
    const fs::path file = folder / (name + ".bin");
    std::error_code error;
    if (!hasZeroDimension && fs::is_regular_file(file, error) &&
        fs::file_size(file, error) == static_cast<std::uintmax_t>(array.count()) * sizeof(float)) {
      std::ifstream stream(file, std::ios::binary);
      stream.read(static_cast<char*>(array.dataPointer()), static_cast<std::streamsize>(array.count() * 4));
      if (!stream) {
        throw fs::filesystem_error("cannot read Mimi state", file, std::make_error_code(std::errc::io_error));
      }
    }
    state.tensors.insert_or_assign(name, std::move(array));
  }
  return state;
}

std::vector<float> decode(const std::vector<float>& latent, ReridaVorMimiState& state, platform::Model& model,
                          const ReridaVorMimiKeys& keys) {
  if (latent.size() < static_cast<std::size_t>(ReridaVorConstants::latentDim)) {
    throw ReridaVORError::processingFailed("Mimi latent holds " + std::to_string(latent.size()) +
                                           " values, expected 32");
  }
  platform::FeatureDictionary inputs{
      {"latent", detail::floatArray({1, ReridaVorConstants::latentDim}, latent)}};
  for (const auto& pair : keys.stateMapping) {
    const auto tensor = state.tensors.find(pair.input);
    if (tensor == state.tensors.end()) {
      throw ReridaVORError::processingFailed("Mimi state missing tensor '" + pair.input + "'");
    }
    inputs.insert_or_assign(pair.input, tensor->second);
  }
  const platform::DictionaryFeatureProvider outputs =
      model.prediction(platform::DictionaryFeatureProvider(inputs));
  const auto audio = outputs.featureValue(keys.audioOutput);
  if (!audio) throw ReridaVORError::processingFailed("Missing Mimi audio output");
  std::vector<float> samples =
      detail::readFloats(*audio, ReridaVorConstants::samplesPerFrame, "Mimi audio output");
  for (const auto& pair : keys.stateMapping) {
    auto next = outputs.featureValue(pair.output);
    if (!next) {
      throw ReridaVORError::processingFailed("Missing Mimi state output: " + pair.output + " (for " +
                                             pair.input + ")");
    }
    state.tensors.insert_or_assign(pair.input, std::move(*next));
  }
  return samples;
}

}  // namespace rivulet::ReridaVorMimiDecoder
