// Turns segmentation chunks into speaker embeddings: per chunk the window's audio goes
// through the filter-bank model (batches of up to 32 windows), each local speaker's frame
// weights become a mask (optionally without overlapped frames, falling back to the full mask
// when too little clean speech is left), resampled to the embedding model's frame count, and
// the embedding model turns features and mask into a 256-value embedding; embeddings are then
// projected to PLDA rho features in batches. Masks with less than 20 % of the chunk's frames
// yield nothing.
//
// Model contracts: filter bank "audio" float32 (its last dimension the window's samples) to
// "fbank_features"; embedding "fbank_features" and "weights" (its last dimension the mask
// frames) to "embedding". An embedding model whose two inputs and output have a flexible
// leading dimension runs up to `embedding.batchSize` masks per prediction (at most
// kStackedWindowsPerPrediction), the filter-bank features of one chunk repeated for each of
// its speakers; otherwise one mask at a time. The results are the same either way. A value; one extraction at
// a time per extractor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/PLDATransform.hpp"
#include "Rivulet/diarization/offline/SegmentationChunk.hpp"
#include "Rivulet/diarization/offline/SegmentationOutput.hpp"
#include "Rivulet/diarization/offline/TimedEmbedding.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class OfflineEmbeddingExtractor {
 public:
  // Checks the models' features and fixes the input shapes. Throws
  // OfflineDiarizationError(modelNotLoaded) naming the missing feature. `callsAtOnce`, asked
  // as each prediction is about to start (it must not block), says how many filter-bank and
  // embedding predictions may run side by side, each then on one operator thread, and PLDA on
  // one thread beside them; unset, one at a time on the models' own thread counts. The
  // predictions of a batch of windows start as those of the batch before leave workers free.
  OfflineEmbeddingExtractor(std::shared_ptr<platform::Model> fbankModel,
                            std::shared_ptr<platform::Model> embeddingModel, PLDATransform pldaTransform,
                            OfflineDiarizerConfig config, std::function<int()> callsAtOnce = {});

  // The embeddings of every chunk of the stream, in stream order and by local speaker. Throws
  // the stream's error, CancellationError when `stop` is requested, model and PLDA errors, and
  // OfflineDiarizationError(processingFailed) for mismatched batch results. `batchesBegin`, if
  // set, is called once on this thread as the first batch's predictions are about to be
  // queued: until then the extraction waits for windows, and the stage feeding it may have
  // the cores.
  std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                AsyncStream<SegmentationChunk> segmentationStream,
                                                std::stop_token stop = {},
                                                const std::function<void()>& batchesBegin = {}) const;
  std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                const SegmentationOutput& segmentation) const;
  std::vector<TimedEmbedding> extractEmbeddings(const std::vector<float>& audio,
                                                const SegmentationOutput& segmentation) const;

  // The embedding of [start, end) seconds (at most one window from its start), without PLDA.
  // Throws OfflineDiarizationError(processingFailed) for an empty span.
  std::vector<float> embedSpan(const AudioSampleSource& audioSource, double startSeconds,
                               double endSeconds) const;

  const std::vector<std::int64_t>& fbankInputShape() const { return fbankInputShape_; }
  const std::vector<std::int64_t>& weightInputShape() const { return weightInputShape_; }
  std::int64_t weightFrameCount() const { return weightFrameCount_; }

  // Cosine of two masks; 0 when a is empty, the lengths differ or a norm is 0.
  static float maskCosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);

  // Rows of stacked windows in one embedding prediction. The network's working memory grows
  // with its rows (some 60 MB a 10 s window) and predictions run side by side, while a
  // window a row costs the same time in any batch: more rows would only raise the peak.
  static constexpr std::int64_t kStackedWindowsPerPrediction = 4;

 private:
  struct Run;
  platform::MultiArray prepareFbankInput(const float* samples, std::int64_t length) const;
  platform::MultiArray runFbankModel(const platform::MultiArray& audio) const;
  platform::MultiArray prepareWeightsInput(const std::vector<float>& weights) const;
  std::vector<float> runEmbeddingModel(const platform::MultiArray& fbankFeatures,
                                       const platform::MultiArray& weights) const;
  struct EmbeddingRequest {
    const platform::MultiArray* features;
    const std::vector<float>* weights;
  };
  // One embedding per request, in order: a single prediction over all of them when the model
  // takes batches, else one prediction each. With `shareFeatures`, requests on one window's
  // features go in one prediction of those features with a weights row per request: the
  // network then runs once for the window and only the pooling once per speaker.
  std::vector<std::vector<float>> runEmbeddingBatch(const std::vector<EmbeddingRequest>& requests,
                                                    bool shareFeatures) const;
  // Whether the model answers one window's features (one row) and two weights rows with two
  // embeddings. Model errors pass through.
  bool answersRowPerWeights(const platform::MultiArray& fbankFeatures) const;

  std::shared_ptr<platform::Model> fbankModel_;
  std::shared_ptr<platform::Model> embeddingModel_;
  PLDATransform pldaTransform_;
  OfflineDiarizerConfig config_;
  std::function<int()> callsAtOnce_;
  std::int64_t windowSamples_ = 0;
  std::int64_t audioSampleCount_ = 0;
  std::vector<std::int64_t> fbankInputShape_;
  std::vector<std::int64_t> weightInputShape_;
  std::int64_t weightFrameCount_ = 0;
  std::int64_t modelBatchLimit_ = 0;
  bool embeddingAcceptsBatches_ = false;
  // The weights and the embedding declare a flexible row count: several speakers may share
  // one window's features (tried once at the warm-up).
  bool embeddingTakesWeightRows_ = false;
};

}  // namespace rivulet
