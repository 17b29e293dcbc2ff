// Model sets of the real Parakeet TDT 0.6B shape with random weights (the cost does not
// depend on the values): a FastConformer encoder of 24 layers (width 1024, 8 heads,
// feed-forward 4096, convolution kernel 9, 8x subsampling of 128 mel bands), a 2-layer LSTM
// prediction network of width 640 and a joint over 8192 tokens plus blank and 5 durations.
#pragma once

#include <filesystem>

namespace parakeet_bench {

// Writes Preprocessor, Encoder, Decoder and JointDecisionv3 model folders and the
// vocabulary into `folder`. With `quantized`, the encoder's linear layers (its pointwise
// convolutions included) are dynamically quantized to int8. Throws what libtorch throws.
void writeModelSet(const std::filesystem::path& folder, bool quantized);

}  // namespace parakeet_bench
