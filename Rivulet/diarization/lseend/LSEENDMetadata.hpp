// The sizes an LS-EEND model publishes in its metadata ("config", a JSON object whose
// members may be spelled in snake case or as the field names), and the sizes derived from
// them. A value.
#pragma once

#include <cstdint>
#include <string>

namespace rivulet {

struct LSEENDMetadata {
  std::int64_t chunkSize = 0;      // model output frames per chunk
  float frameDurationSeconds = 0;  // seconds per output frame
  std::int64_t maxSpeakers = 0;    // speaker columns of the output
  std::int64_t sampleRate = 0;
  std::int64_t maxNspks = 0;   // second dimension of the decoder key-value state
  std::int64_t hopLength = 0;  // mel hop, samples
  std::int64_t winLength = 0;  // mel window, samples
  std::int64_t nMels = 0;
  std::int64_t contextSize = 0;  // left context of a chunk, mel frames
  std::int64_t subsampling = 0;  // mel frames per output frame
  std::int64_t convDelay = 0;    // output frames the model lags its input (warm-up frames)
  std::int64_t nUnits = 0;
  std::int64_t nHeads = 0;
  std::int64_t encNLayers = 0;
  std::int64_t decNLayers = 0;
  std::int64_t convKernelSize = 0;

  // Reads and checks the JSON text. Throws LSEENDError (initializationFailed) for text that
  // is not such an object, a missing or mistyped member, and sizes a model cannot have (no
  // head, a negative delay or context, a size below 1, sizes whose products overflow).
  static LSEENDMetadata fromJson(const std::string& text);

  // Mel frames of one chunk with both contexts: (chunkSize − 1) × subsampling + 2 × contextSize + 1.
  std::int64_t melFrames() const { return (chunkSize - 1) * subsampling + 2 * contextSize + 1; }
  // The smallest power of two not below winLength; 0 for winLength below 1.
  std::int64_t nFFT() const;
  std::int64_t headDim() const { return nUnits / nHeads; }
};

}  // namespace rivulet
