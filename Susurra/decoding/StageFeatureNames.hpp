// The feature names the mel-spectrogram, audio-encoder and text-decoder models take and give,
// as the converter writes them. Constants; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/contract/ConverterContract.hpp"

namespace susurra::FeatureNames {

namespace whisper = platform::contract::whisper;

// The contract's names are string literals, so their data is terminated.
template <std::size_t N>
constexpr std::array<const char*, N> terminated(const std::array<std::string_view, N>& names) {
  std::array<const char*, N> pointers{};
  for (std::size_t index = 0; index < N; ++index) pointers[index] = names[index].data();
  return pointers;
}

inline constexpr const char* melInput = whisper::melInput.data();
inline constexpr const char* melOutput = whisper::melOutput.data();
inline constexpr const char* encoderInput = whisper::encoderInput.data();
inline constexpr const char* encoderOutput = whisper::encoderOutput.data();
inline constexpr std::array<const char*, 7> decoderInputs = terminated(whisper::decoderInputs);
inline constexpr std::array<const char*, 4> decoderOutputs = terminated(whisper::decoderOutputs);

}  // namespace susurra::FeatureNames
