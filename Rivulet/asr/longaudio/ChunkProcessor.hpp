// Transcription of audio longer than one model window: the audio is cut into overlapping
// chunks (ChunkLayout), the chunks are decoded on a pool of window decoders that share the
// calling one's models, and the chunks' token lists are stitched back into one stream
// (ChunkMerge), cleaned at the seams (SeamWords) and repaired where speech fell between two
// chunks (SeamGapRepair); on request the layout is chosen by a probe first
// (DualDecodeArbitration).
//
// A value over a sample source it does not own: the source must outlive the processor
// and every call on it. No operation changes the processor. The decoding operations run
// on the calling thread (chunk tasks on threads of their own, all joined before the call
// returns) and may run concurrently with each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/longaudio/ChunkLayout.hpp"
#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowParallelism.hpp"
#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Language.hpp"

namespace rivulet {

class ChunkProcessor {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives the fraction of the audio handed to decoding so far, on the calling thread.
  using ProgressHandler = std::function<void(double progress)>;

  // Decoders decoding chunks side by side: workers[0] is the calling decoder, the others
  // are clones owned by the pool (sharing the calling one's models).
  struct WorkerPool {
    std::vector<WindowDecoder*> workers;
    std::vector<std::unique_ptr<WindowDecoder>> clones;
  };

  // The recognizer's settings: overlap 2.0 s, mel context 1280 samples, no warm-up prefix.
  static constexpr double kRecognizerOverlapSeconds = 2.0;
  static constexpr std::int64_t kRecognizerMelContextSamples = 1280;
  static constexpr std::int64_t kRecognizerWarmupPrefixFrames = 0;

  ChunkProcessor(const AudioSampleSource& sampleSource, std::int64_t totalSamples, AppLogger logger,
                 double overlapSeconds, std::int64_t melContextSamples, std::int64_t noMelWarmupPrefixFrames);

  const AudioSampleSource& sampleSource() const { return layout_.sampleSource(); }
  std::int64_t totalSamples() const { return layout_.totalSamples(); }
  double overlapSeconds() const { return layout_.options().overlapSeconds; }
  const ChunkLayout& layout() const { return layout_; }

  // Transcribes the whole source with `decoder` (which must have models loaded) and up to
  // its chunk concurrency − 1 clones of it, as many as WindowParallelism finds fastest on
  // the free cores, each window's model calls limited to its share of them; hands the job to the dual-decode
  // path when its settings ask for it and its chunks are pause-aligned without mel context. `progressHandler`
  // (may be empty) hears after each launched chunk that ends before the audio does. Throws the sample
  // source's and the decoding's errors, ASRError::processingFailed for a hypothesis whose arrays disagree,
  // and CancellationError once `stop` is requested; no chunk task outlives the call.
  ASRResult process(WindowDecoder& decoder, Clock::time_point startTime,
                    const ProgressHandler& progressHandler, std::optional<Language> language,
                    std::stop_token stop = {}) const;

  // The dual-decode path, one chunk after another on workers[0] (or `decoder`); the result
  // is built on `decoder`. Throws as `process`.
  ASRResult processWithDualDecodeArbitration(WindowDecoder& decoder,
                                             const std::vector<WindowDecoder*>& workers,
                                             const WindowDecodingContext& context,
                                             Clock::time_point startTime,
                                             const ProgressHandler& progressHandler) const;

  // The steps of `process` after the decoding: the windows' token lists (in window order)
  // stitched into one stream and cleaned at the seams, and that stream's seam gaps decoded
  // again with `decoder`, one after another, when `settings` ask for it. `vocabulary` is
  // not null. Throws as `process`.
  std::vector<FrameToken> stitchWindows(std::vector<std::vector<FrameToken>> lists,
                                        const std::shared_ptr<const Vocabulary>& vocabulary) const;
  std::vector<FrameToken> repairSeamGaps(const std::vector<FrameToken>& tokens, WindowDecoder& decoder,
                                         const WindowDecodingContext& context,
                                         const LongAudioSettings& settings,
                                         const std::shared_ptr<const Vocabulary>& vocabulary) const;

  // The windows `process` decodes (the dual-decode path aside), in order.
  std::vector<ChunkWindowPlan> windowPlans(const WindowDecoderFacts& facts) const;
  // Of those, the windows that end before the audio does: they stay the same however much
  // audio follows (their starts depend only on audio they read), so the windows of a
  // recording still growing can be decoded early. Empty on the dual-decode path.
  std::vector<ChunkWindowPlan> settledWindowPlans(const WindowDecoderFacts& facts,
                                                  const LongAudioSettings& settings) const;
  // The end of the own audio of the window that reaches the end of the audio: once the
  // audio is longer, that window is settled too. None on the dual-decode path.
  std::optional<std::int64_t> reachingWindowEnd(const WindowDecoderFacts& facts,
                                                const LongAudioSettings& settings) const;

  // [decoder] for a count of 1, [decoder, count − 1 clones] above; none for a count below
  // 1 or when the decoder has no models to share.
  std::optional<WorkerPool> makeWorkerPool(WindowDecoder& decoder, std::int64_t count) const;

 private:
  // One decoded chunk, filed by its launch index.
  struct TaskResult {
    std::int64_t index = 0;
    std::vector<FrameToken> tokens;
    std::int64_t workerIndex = 0;
  };

  // The chunk starts laid out for `facts` and each chunk's window, up to the one that
  // reaches the end of the audio (cut at `speechEnd` when given).
  std::vector<ChunkWindowPlan> planWindows(const WindowDecoderFacts& facts,
                                           std::optional<std::int64_t> speechEnd) const;
  // The launch loop of `process`: decodes window after window on the pool's free workers,
  // and returns their token lists in window order. `parallelism` counts only the windows
  // `decodedHere` marks (the others are found decoded early, or waited for): their model
  // calls' threads, and where the tail waits for the windows before it.
  std::vector<std::vector<FrameToken>> decodeChunks(const WorkerPool& pool,
                                                    const std::vector<ChunkWindowPlan>& plans,
                                                    const std::vector<bool>& decodedHere,
                                                    const WindowParallelism& parallelism,
                                                    const WindowDecodingContext& context,
                                                    const ProgressHandler& progressHandler) const;
  // repairSeamGaps with up to `mostAtOnce` gaps of a pass decoded side by side, on the
  // pool's decoders and clones of `decoder` added to it as needed.
  std::vector<FrameToken> repairSeamGaps(const std::vector<FrameToken>& tokens, WindowDecoder& decoder,
                                         WorkerPool& pool, const WindowDecodingContext& context,
                                         const LongAudioSettings& settings,
                                         const std::shared_ptr<const Vocabulary>& vocabulary,
                                         std::int64_t mostAtOnce) const;
  // The text, timings and confidence of the final tokens, computed on `decoder`.
  ASRResult buildResult(const WindowDecoder& decoder, const std::vector<FrameToken>& tokens,
                        Clock::time_point startTime) const;

  ChunkLayout layout_;
  AppLogger logger_;
};

}  // namespace rivulet
