// The first stage of the offline diarizer: slides a window over the whole recording, runs the
// powerset segmentation model on batches of up to 32 windows, and turns each frame's class
// scores into normalised log-probabilities and hard weights of three local speakers:
//
//   class   0     1  2  3  4       5       6       7
//   active  none  0  1  2  0 and 1  0 and 2  1 and 2  0, 1 and 2
//
// Model contract: input "audio" float32 [B, 1, W]; output "segments" (else "log_probs", else
// any array) [B', F, C] or [F, C] read as B' = 1; a log-softmax is applied per frame, so raw
// logits or log-probabilities both work. Classes above 7 count as the last entry. Windows
// start every samplesPerStep samples while below the end; the last ones are zero-padded.
// A rank-2 answer counts as one window per model call. Stateless between calls; one call
// per processor at a time.
#pragma once

#include <functional>
#include <stop_token>

#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/SegmentationChunk.hpp"
#include "Rivulet/diarization/offline/SegmentationOutput.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class OfflineSegmentationProcessor {
 public:
  static constexpr std::int64_t maxWindowsPerBatch = 32;
  // With calls side by side, a batch is cut into calls of this many windows: a thread that
  // loses its core then holds up the batch by one short call.
  static constexpr std::int64_t windowsPerSideCall = 4;
  // Called once per chunk, in order, on the calling thread; `stop` ends the deliveries only.
  using ChunkHandler = std::function<SegmentationChunkContinuation(const SegmentationChunk&)>;

  // `callsAtOnce`, asked before each batch and as each call is about to start (it must not
  // block): above 1, the batch's windows go to calls of windowsPerSideCall windows, that many
  // side by side, each on one operator thread; else one call takes the batch.
  explicit OfflineSegmentationProcessor(std::function<int()> callsAtOnce = {});

  // The configuration must be valid (the diarizer validates it). Throws
  // OfflineDiarizationError: noSpeechDetected for an empty source, processingFailed when
  // the model gives no array or one of another rank than 2 or 3; CancellationError when
  // `stop` is requested; model and source errors pass unchanged. A failing warm-up
  // prediction is only logged.
  SegmentationOutput process(const AudioSampleSource& audioSource, platform::Model& segmentationModel,
                             const OfflineDiarizerConfig& config, const ChunkHandler& chunkHandler = {},
                             std::stop_token stop = {}) const;

 private:
  std::function<int()> callsAtOnce_;
};

}  // namespace rivulet
