// Dual-decode arbitration: the first chunks of three candidate layouts (silence-aligned,
// silence-aligned with warm-up, regular) are decoded, the probe's token counts,
// confidences and agreement pick one layout, and the rest of the recording is decoded with
// it, one chunk after another.
//
// A value over a chunk layout it does not own: the layout (and its sample source) must
// outlive it. No operation changes it; decoding runs on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/longaudio/ChunkLayout.hpp"
#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"

namespace rivulet {

enum class DualDecodeLayout { a, b, c };

// What the probe measured for one candidate layout.
struct ProbeStatistics {
  std::int64_t tokenCount = 0;
  float confidenceSum = 0;  // summed in token order
  // confidenceSum / tokenCount; negative infinity without tokens.
  float meanConfidence() const;
};

// One chunk of the dual-decode path: its own audio starts at `start`, read after
// warmupSamples of earlier audio, and the read stops at the speech end.
struct DualDecodeChunk {
  std::int64_t start = 0;
  std::int64_t chunkSamples = 0;
  std::int64_t warmupSamples = 0;
  std::int64_t speechEndSamples = 0;
};

class DualDecodeArbitration {
 public:
  // Receives the fraction of the chunks decoded so far, on the calling thread.
  using ProgressHandler = std::function<void(double progress)>;

  explicit DualDecodeArbitration(const ChunkLayout& layout);

  // Probes, chooses and decodes the whole recording with `decoder`, logging the probe's
  // figures; `progressHandler` (may be empty) hears after the first chunk, after the probe
  // and after each later chunk. Returns the chunks' tokens merged, sorted by timestamp and
  // cleaned at the seams with `vocabulary` (not null). Throws the sample source's and the
  // decoding's errors, ASRError::processingFailed for a hypothesis whose arrays disagree,
  // and CancellationError once context.stop is requested.
  std::vector<FrameToken> decode(WindowDecoder& decoder, const std::shared_ptr<const Vocabulary>& vocabulary,
                                 const WindowDecodingContext& context,
                                 const ProgressHandler& progressHandler) const;

  // The tokens of `chunk`, decoded from a fresh decoder state (widened backwards when it
  // is the final chunk); none when nothing of it is left before the speech end. Throws as
  // `decode`.
  std::vector<FrameToken> decodeOneChunk(const DualDecodeChunk& chunk, WindowDecoder& decoder,
                                         const WindowDecodingContext& context) const;

  // The arbitration rule over the probe's measurements.
  static DualDecodeLayout chooseLayout(const ProbeStatistics& a, const ProbeStatistics& b,
                                       const ProbeStatistics& c, float cAgreement);
  // The share of layout A's probe tokens that layout C has with the same id within
  // toleranceFrames (each A token counted once); 1 without A tokens.
  static float probeAgreement(const std::vector<std::vector<FrameToken>>& a,
                              const std::vector<std::vector<FrameToken>>& c, std::int64_t toleranceFrames);

 private:
  const ChunkLayout* layout_;
};

}  // namespace rivulet
