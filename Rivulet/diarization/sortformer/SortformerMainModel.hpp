// The streaming Sortformer model as the diarizer calls it: the mel frames of one chunk with
// its contexts, the FIFO and the speaker cache in; per-frame speaker probabilities (cache,
// FIFO and chunk frames in that order) and the chunk's pre-encoder embeddings out.
// Not thread-safe: its input buffers are reused, so one call runs at a time (the diarizer
// calls it only under its lock).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rivulet {

// The streaming sizes a model was exported with, when it carries them.
struct SortformerEmbeddedConfig {
  std::int64_t chunkLen = 0;
  std::int64_t chunkLeftContext = 0;
  std::int64_t chunkRightContext = 0;
  std::int64_t fifoLen = 0;
  std::int64_t spkcacheLen = 0;
  friend bool operator==(const SortformerEmbeddedConfig&, const SortformerEmbeddedConfig&) = default;
};

struct SortformerMainModelOutput {
  std::vector<float> predictions;      // frame-major, numSpeakers per frame
  std::vector<float> chunkEmbeddings;  // frame-major, preEncoderDims per frame
  int chunkLength = 0;                 // output frames of the chunk
};

class SortformerMainModel {
 public:
  virtual ~SortformerMainModel() = default;

  // Throws SortformerError (inferenceFailed) when the model's outputs cannot be read, and
  // whatever the model runtime throws.
  virtual SortformerMainModelOutput runMainModel(std::span<const float> chunk, int chunkLength,
                                                 std::span<const float> spkcache, int spkcacheLength,
                                                 std::span<const float> fifo, int fifoLength) = 0;
  virtual std::optional<SortformerEmbeddedConfig> embeddedConfig() const { return std::nullopt; }
  // Seconds its loading took.
  virtual double compilationSeconds() const { return 0; }
};

}  // namespace rivulet
