// Writes the offline diarizer's four models at their real shapes with random weights, as
// compiled model folders (TorchScript), and a PLDA parameters file:
//   - Segmentation: a learnable-filter front end (80 filters of 251 taps every 10 samples, two
//     convolutions of 60 channels, each stage pooled by 3: 589 frames for 10 s), four
//     bidirectional LSTM layers of 128, two linear layers of 128 and 7 powerset classes, for up
//     to 32 windows of 160000 samples per prediction;
//   - FBank: 80 log-mel filter banks (25 ms windows every 10 ms) of one 10 s window;
//   - Embedding: a 34-layer residual network (32, 64, 128, 256 channels; 3, 4, 6, 3 blocks) over
//     the filter banks, statistics pooling under the 589-frame mask, a 256-value projection,
//     one mask per prediction; "EmbeddingBatches" is the same network taking any number;
//   - PldaRho: centring, a 256-to-128 projection and length normalisation, up to 32 rows;
//   - plda-parameters.json: 128 psi values.
#pragma once

#include <filesystem>

namespace quedra::bench {

// Writes what is missing into `folder`. Throws std::runtime_error when TorchScript refuses a source.
void writeOfflineDiarizerModels(const std::filesystem::path& folder);

}  // namespace quedra::bench
