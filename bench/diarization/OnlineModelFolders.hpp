// Writes the online diarizer's two models at their real shapes with random weights, as
// compiled model folders (TorchScript):
//   - segmentation: a learnable-filter front end (80 filters of 251 taps every 10 samples,
//     then two convolutions of 60 channels, each stage pooled by 3: 589 frames for 10 s),
//     four bidirectional LSTM layers of 128, two linear layers of 128 and 7 powerset classes;
//   - embedding: 80 log-mel filter banks (25 ms windows every 10 ms), a 34-layer residual
//     network (32, 64, 128, 256 channels; 3, 4, 6, 3 blocks), statistics pooling under the
//     frame mask and a 256-value projection, for any number of rows of 160000 samples.
#pragma once

#include <filesystem>

namespace quedra::bench {

// Writes "pyannote_segmentation.mlmodelc" and "wespeaker_v2.mlmodelc" into `folder` unless
// they are there. Throws std::runtime_error when TorchScript refuses a source.
void writeOnlineDiarizerModels(const std::filesystem::path& folder);

}  // namespace quedra::bench
