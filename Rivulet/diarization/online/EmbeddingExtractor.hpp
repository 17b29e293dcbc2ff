// Runs the speaker-embedding model once per local speaker, with a frame mask that selects
// that speaker, and returns one 256-value embedding per mask.
//
// Model contract: inputs "waveform" float32 [3, 160000] and "mask" float32 [3, F]; output
// "embedding" float32 with at least 256 values per row, row 0 read. A model that declares
// any number of rows (-1) for both inputs is fed row 0 alone whenever the audio fits one
// window. Holds its model; one caller at a time.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/ml/Model.hpp"

namespace rivulet {

class ANEMemoryOptimizer;

class EmbeddingExtractor {
 public:
  static constexpr std::int64_t kWindowSamples = 160000;
  static constexpr std::size_t kEmbeddingSize = 256;

  explicit EmbeddingExtractor(std::shared_ptr<platform::Model> embeddingModel);
  ~EmbeddingExtractor();
  EmbeddingExtractor(const EmbeddingExtractor&) = delete;
  EmbeddingExtractor& operator=(const EmbeddingExtractor&) = delete;

  // One embedding per mask, in order. The model sees the audio's first 160000 samples
  // (repeated when shorter) and the mask's frames that cover real audio (repeated to fill
  // the mask). A mask summing below `minActivityThreshold` gets 256 zeros without a model
  // run, and so does a run whose output lacks "embedding". Throws DiarizerError:
  // memoryAllocationFailed, processingFailed for masks of unequal lengths or an output with
  // fewer than 256 values; prediction errors pass unchanged and drop the whole call.
  std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio,
                                                const std::vector<std::vector<float>>& masks,
                                                float minActivityThreshold);

  platform::Model& model() const { return *model_; }

 private:
  bool takesAnyRowCount() const;

  std::shared_ptr<platform::Model> model_;
  std::unique_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace rivulet
