// A tiny TorchScript text-decoder model with the Whisper decoder's features (8 cache rows,
// 224 positions, 10 encoder frames, the full 51865-token vocabulary), written by tests. It
// predicts the token its script gives for the fed token's position, but only when the cache
// and masks it is handed are exactly what the decoding loop must have made of its earlier
// key updates (keys of position p hold p + 1); otherwise it predicts token 1. Alignment rows
// are one-hot at frame min(position, 9).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace susurra::test {

inline constexpr std::int64_t kTinyDecoderMismatchToken = 1;

// Writes "TextDecoder.mlmodelc" into `folder`; positions past the script predict end of text.
void writeTinyTextDecoder(const std::filesystem::path& folder, const std::vector<std::int64_t>& script);

}  // namespace susurra::test
