/*
 * Turns audio and per-frame speaker activity into an embedding for each chunk and speaker with
 * enough activity, together with its PLDA projection. The streaming extractEmbeddings cuts one
 * audio window per chunk, stages windows into batches, plans the masks, and queues filter bank and
 * embedding calls with up to two batches in flight; the records then pass through PLDA in chunk
 * order. The constructor reads input sizes and batching abilities from the model descriptions, and
 * the other methods rely on them. The remaining overloads feed the streaming one, while embedSpan
 * calls the two models directly, without masks, queue or PLDA.
 */
#include "Rivulet/diarization/offline/OfflineEmbeddingExtractor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <numeric>
#include <string>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/WeightInterpolation.hpp"
#include "Rivulet/diarization/offline/detail/CallQueue.hpp"
#include "Rivulet/diarization/offline/detail/CosineSimilarity.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAudio = SpeakerFeatureNames::audio;
constexpr const char* kFbank = SpeakerFeatureNames::fbankFeatures;
constexpr const char* kWeights = SpeakerFeatureNames::weights;
constexpr const char* kEmbedding = SpeakerFeatureNames::embedding;
// Activity must exceed this for a frame to count as speech, both when overlapping speakers are
// counted and when a record's first and last frames are found. Exactly 0.001 is inactive.
constexpr float kActive = 0.001F;

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Takes the last dimension, or the one before it when the last is not a positive size, as with the
// -1 of a flexible dimension. {1, 589} gives 589, {1, 160000, -1} gives 160000, and {-1, -1} gives
// the fallback.
std::int64_t resolveElementCount(const platform::FeatureDescription& feature, std::int64_t fallback) {
  const auto& shape = feature.shape;
  if (shape.empty()) return fallback;
  if (shape.back() >= 1) return shape.back();
  if (shape.size() >= 2 && shape[shape.size() - 2] >= 1) return shape[shape.size() - 2];
  return fallback;
}

// Makes a declared shape allocatable by replacing each dimension below 1 with the fallback's at
// that position, or with the fallback's last one past its end. {-1, 589} with fallback {1, 589}
// becomes {1, 589}. An empty shape takes the whole fallback.
std::vector<std::int64_t> sanitizedShape(const std::vector<std::int64_t>& shape,
                                         const std::vector<std::int64_t>& fallback) {
  const auto fallbackAt = [&](std::size_t i) -> std::int64_t {
    if (fallback.empty()) return 1;
    return std::max<std::int64_t>(1, i < fallback.size() ? fallback[i] : fallback.back());
  };
  if (shape.empty()) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < fallback.size(); ++i) out.push_back(fallbackAt(i));
    return out;
  }
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < shape.size(); ++i) out.push_back(shape[i] >= 1 ? shape[i] : fallbackAt(i));
  return out;
}

// The rank must be at least 1, since back() of an empty vector is undefined; the constructor
// passes at least 3 for audio and 2 for weights.
std::vector<std::int64_t> fallbackShape(std::size_t rank, std::int64_t last) {
  std::vector<std::int64_t> shape(rank, 1);
  shape.back() = last;
  return shape;
}

std::string joined(const std::vector<std::int64_t>& shape) {
  std::string text;
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? "×" : "") + std::to_string(shape[i]);
  return text;
}

// Rounds to the nearest sample, so 1.25 s at 16000 Hz is 20000. NaN, infinity and magnitudes above
// 9.0e18 are refused before the cast, because converting a double outside the int64 range (about
// 9.22e18) is undefined.
std::int64_t roundedSample(double seconds, std::int64_t rate) {
  const double position = std::round(seconds * static_cast<double>(rate));
  if (!std::isfinite(position) || std::abs(position) > 9.0e18)
    throw OfflineDiarizationError::processingFailed("sample position out of range");
  return static_cast<std::int64_t>(position);
}

}  // namespace

// Checks the feature names once, so that a model of the wrong kind is refused here and not in the
// middle of an extraction. Both model pointers are dereferenced, so neither may be null.
OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(std::shared_ptr<platform::Model> fbankModel,
                                                     std::shared_ptr<platform::Model> embeddingModel,
                                                     PLDATransform pldaTransform,
                                                     OfflineDiarizerConfig config,
                                                     std::function<int()> callsAtOnce)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      callsAtOnce_(std::move(callsAtOnce)) {
  const AppLogger logger("OfflineEmbedding");
  // Logs and throws, so it does not return: the feature pointers tested before each call are
  // non-null on the lines that follow.
  const auto refuse = [&](const std::string& message) {
    logger.error(message);
    throw OfflineDiarizationError::modelNotLoaded(message);
  };
  windowSamples_ = config_.samplesPerWindow();
  const auto& fbank = fbankModel_->modelDescription();
  const auto* audio = fbank.input(kAudio);
  if (audio == nullptr)
    refuse("FBANK model is missing `audio` multiarray input; required for offline pipeline");
  // The window length stands in when the model states no size, and caps a larger one. The result
  // is at least 1.
  audioSampleCount_ =
      std::max<std::int64_t>(1, std::min(resolveElementCount(*audio, windowSamples_), windowSamples_));
  fbankInputShape_ = sanitizedShape(
      audio->shape, fallbackShape(std::max<std::size_t>(audio->shape.size(), 3), audioSampleCount_));
  if (fbank.output(kFbank) == nullptr) refuse("FBANK model missing `fbank_features` multiarray output");
  const auto& embedding = embeddingModel_->modelDescription();
  if (embedding.input(kFbank) == nullptr) refuse("Embedding model missing `fbank_features` multiarray input");
  const auto* weights = embedding.input(kWeights);
  if (weights == nullptr) refuse("Embedding model missing `weights` multiarray input");
  // 589 frames are assumed when the weights input states no positive size.
  weightFrameCount_ = std::max<std::int64_t>(1, resolveElementCount(*weights, 589));
  weightInputShape_ = sanitizedShape(
      weights->shape, fallbackShape(std::max<std::size_t>(weights->shape.size(), 2), weightFrameCount_));
  // Keeps the batch between 1 and 32: a configured 0 becomes 1, and 64 becomes 32.
  modelBatchLimit_ = std::min<std::int64_t>(std::max<std::int64_t>(config_.embedding.batchSize, 1), 32);
  const auto* output = embedding.output(kEmbedding);
  if (output == nullptr) refuse("Embedding model missing `embedding` multiarray output");
  // A first dimension of -1 is read as a batch of free size. Rank 2 is required, so that a lone
  // flexible dimension is not mistaken for a batch.
  const auto flexibleBatch = [](const platform::FeatureDescription& feature) {
    return feature.shape.size() >= 2 && feature.shape.front() == -1;
  };
  // Stacking several windows needs a free batch on both inputs and the output. Sending one
  // window's features with several weight rows needs it on weights and output alone, so the second
  // flag can hold without the first. The descriptions do not prove that the model handles the
  // latter, which is why extraction also probes for it.
  embeddingAcceptsBatches_ =
      flexibleBatch(*embedding.input(kFbank)) && flexibleBatch(*weights) && flexibleBatch(*output);
  embeddingTakesWeightRows_ = flexibleBatch(*weights) && flexibleBatch(*output);
  logger.debug("Offline embedding configured with FBANK input audio[" + joined(fbankInputShape_) +
               "] → fbank_features; embedding consumes fbank_features + weights[" +
               joined(weightInputShape_) + "] (frames=" + std::to_string(weightFrameCount_) +
               "), maxBatch=" + std::to_string(modelBatchLimit_) + ", output=embedding");
}

platform::MultiArray OfflineEmbeddingExtractor::prepareFbankInput(const float* samples,
                                                                  std::int64_t length) const {
  platform::MultiArray input(fbankInputShape_, platform::MultiArrayDataType::float32);
  // The smallest of the three bounds keeps the copy inside the source, the model's sample count
  // and the allocated array.
  const std::int64_t count = std::min({length, audioSampleCount_, input.count()});
  if (count > 0) std::copy(samples, samples + count, input.data<float>());
  return input;
}

platform::MultiArray OfflineEmbeddingExtractor::runFbankModel(const platform::MultiArray& audio) const {
  const auto output = fbankModel_->prediction(platform::DictionaryFeatureProvider({{kAudio, audio}}));
  auto features = output.featureValue(kFbank);
  // The description was checked at construction, but a prediction may still come back without the
  // feature.
  if (!features) throw OfflineDiarizationError::processingFailed("FBANK model missing fbank_features output");
  return *features;
}

// Weights beyond weightFrameCount_ or beyond the array are dropped, not resampled; callers bring
// masks to the model's frame count beforehand.
platform::MultiArray OfflineEmbeddingExtractor::prepareWeightsInput(const std::vector<float>& weights) const {
  platform::MultiArray input(weightInputShape_, platform::MultiArrayDataType::float32);
  const auto count = std::min({static_cast<std::int64_t>(weights.size()), weightFrameCount_, input.count()});
  std::copy(weights.begin(), weights.begin() + count, input.data<float>());
  return input;
}

std::vector<float> OfflineEmbeddingExtractor::runEmbeddingModel(const platform::MultiArray& fbankFeatures,
                                                                const platform::MultiArray& weights) const {
  const auto output = embeddingModel_->prediction(
      platform::DictionaryFeatureProvider({{kFbank, fbankFeatures}, {kWeights, weights}}));
  const auto embedding = output.featureValue(kEmbedding);
  if (!embedding) throw OfflineDiarizationError::processingFailed("Embedding model missing embedding output");
  // Converted to float32 first, so the raw pointer below can be read as consecutive floats
  // whatever type or layout the model answered in.
  const platform::MultiArray dense = embedding->copy(platform::MultiArrayDataType::float32);
  return {dense.data<float>(), dense.data<float>() + dense.count()};
}

// Probes the model with one window's features and two rows of zero weights. A first output
// dimension of 2 means one embedding per weights row; the values are ignored. Call it only when
// embeddingTakesWeightRows_ holds, which also ensures that the weights shape has a first dimension
// to set. A failed prediction throws to the caller.
bool OfflineEmbeddingExtractor::answersRowPerWeights(const platform::MultiArray& fbankFeatures) const {
  std::vector<std::int64_t> weightShape = weightInputShape_;
  weightShape[0] = 2;
  platform::MultiArray weights(weightShape, platform::MultiArrayDataType::float32);
  weights.fill(0.0);
  const auto output = embeddingModel_->prediction(
      platform::DictionaryFeatureProvider({{kFbank, fbankFeatures}, {kWeights, weights}}));
  const auto embedding = output.featureValue(kEmbedding);
  return embedding && !embedding->shape().empty() && embedding->shape()[0] == 2;
}

// Returns embeddings in request order by one of three routes: features sent once with a weights
// row per request, all rows stacked, or one prediction per request. The list must not be empty,
// since its first element is read at once. When both sharing and stacking are possible, sharing
// wins and the features are not duplicated.
std::vector<std::vector<float>> OfflineEmbeddingExtractor::runEmbeddingBatch(
    const std::vector<EmbeddingRequest>& requests, bool shareFeatures) const {
  std::vector<std::vector<float>> embeddings;
  const auto& firstShape = requests.front().features->shape();
  const bool shared = shareFeatures && requests.size() > 1 && !firstShape.empty() && firstShape[0] == 1 &&
                      std::all_of(requests.begin(), requests.end(), [&](const EmbeddingRequest& request) {
                        // Compares addresses, not contents: requests share only when they point at
                        // the same window's array.
                        return request.features == requests.front().features;
                      });
  const bool stackable =
      embeddingAcceptsBatches_ && requests.size() > 1 && !firstShape.empty() && firstShape[0] == 1 &&
      std::all_of(requests.begin(), requests.end(),
                  [&](const EmbeddingRequest& request) { return request.features->shape() == firstShape; });
  // Also taken for a single request, and for feature arrays of unequal shape, which cannot be laid
  // out in one batch.
  if (!stackable && !shared) {
    for (const auto& request : requests)
      embeddings.push_back(runEmbeddingModel(*request.features, prepareWeightsInput(*request.weights)));
    return embeddings;
  }
  // The rows of one batch are laid out as the one-row inputs would be, one after the other;
  // shared features go once.
  const auto n = static_cast<std::int64_t>(requests.size());
  std::vector<std::int64_t> featureShape = firstShape;
  featureShape[0] = shared ? 1 : n;
  std::vector<std::int64_t> weightShape = weightInputShape_;
  weightShape[0] = n;
  platform::MultiArray features =
      shared ? *requests.front().features
             : platform::MultiArray(featureShape, platform::MultiArrayDataType::float32);
  platform::MultiArray weights(weightShape, platform::MultiArrayDataType::float32);
  // Cleared because a mask shorter than its row leaves the end of that row unwritten.
  weights.fill(0.0);
  // Elements per row, used as the stride between requests. With n = 3 and a weights shape of {3,
  // 589}, the count is 1767, the row 589, and request 2 starts at element 1178.
  const std::int64_t featureRow = features.count() / featureShape[0];
  const std::int64_t weightRow = weights.count() / n;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto& request = requests[static_cast<std::size_t>(i)];
    const auto count =
        std::min({static_cast<std::int64_t>(request.weights->size()), weightFrameCount_, weightRow});
    std::copy(request.weights->begin(), request.weights->begin() + count,
              weights.data<float>() + i * weightRow);
    if (shared) continue;
    // Copying through the raw pointer needs contiguous float32 data; features in another form are
    // converted first.
    const platform::MultiArray row = request.features->dataType() == platform::MultiArrayDataType::float32 &&
                                             request.features->isContiguous()
                                         ? *request.features
                                         : request.features->copy(platform::MultiArrayDataType::float32);
    std::copy(row.data<float>(), row.data<float>() + featureRow, features.data<float>() + i * featureRow);
  }
  const auto output = embeddingModel_->prediction(
      platform::DictionaryFeatureProvider({{kFbank, features}, {kWeights, weights}}));
  const auto embedding = output.featureValue(kEmbedding);
  if (!embedding) throw OfflineDiarizationError::processingFailed("Embedding model missing embedding output");
  const platform::MultiArray dense = embedding->copy(platform::MultiArrayDataType::float32);
  const std::int64_t rows = dense.shape().empty() ? 0 : dense.shape()[0];
  // The output is cut by position below, so a different row count would give requests parts of
  // each other's embeddings.
  if (rows != n)
    throw OfflineDiarizationError::processingFailed("Embedding batch produced " + std::to_string(rows) +
                                                    " outputs for " + std::to_string(n) + " inputs");
  const std::int64_t size = dense.count() / n;
  for (std::int64_t i = 0; i < n; ++i)
    embeddings.emplace_back(dense.data<float>() + i * size, dense.data<float>() + (i + 1) * size);
  return embeddings;
}

// Masks that are empty or of different lengths score 0 instead of failing, which with a positive
// threshold means no reuse.
float OfflineEmbeddingExtractor::maskCosineSimilarity(const std::vector<float>& a,
                                                      const std::vector<float>& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  return detail::cosineSimilarity(a, b);
}

// Consumes the stream on the calling thread and hands the model calls to a queue. Records come
// back ordered by chunk arrival and then by speaker. batchesBegin runs once, before the first
// batch, and not at all when no window is staged.
std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const AudioSampleSource& audioSource, AsyncStream<SegmentationChunk> stream, std::stop_token stop,
    const std::function<void()>& batchesBegin) const {
  const AppLogger logger("OfflineEmbedding");
  const std::int64_t batchLimit = modelBatchLimit_;
  // Largest group for stacked windows; 1 makes each mask a prediction of its own. Groups that
  // share features are bounded by batchLimit instead.
  const std::int64_t embeddingBatch =
      embeddingAcceptsBatches_ ? std::min(modelBatchLimit_, kStackedWindowsPerPrediction) : 1;
  const std::int64_t total = audioSource.sampleCount();
  const double window = config_.segmentation.windowDurationSeconds;
  std::vector<float> chunkBuffer(static_cast<std::size_t>(windowSamples_));
  std::vector<TimedEmbedding> results;
  results.reserve(8 * static_cast<std::size_t>(std::max<std::int64_t>(config_.embedding.batchSize, 1)));

  struct Staged {
    platform::MultiArray audio;
    std::int64_t chunkIndex;
    double offset;
    double frameDuration;
    std::vector<std::vector<float>> speakerWeights;
  };
  struct CachedSpeakerMask {
    std::vector<float> mask;
    std::size_t pair;  // the pair that ran the model for it
  };
  std::vector<Staged> staged;
  std::vector<TimedEmbedding> pending;
  std::vector<std::vector<float>> pendingEmbeddings;
  // Latest mask per speaker index that ran the model. Its pair number refers to the batch being
  // planned, so entries mean nothing in another batch.
  std::map<std::int64_t, CachedSpeakerMask> cache;
  const auto skip = config_.embedding.skipStrategy;
  Clock::duration fbankTotal{}, maskTotal{}, resampleTotal{}, embeddingTotal{}, pldaTotal{};
  std::int64_t windowCount = 0, fbankBatches = 0, pldaBatches = 0, pldaCount = 0, validMasks = 0,
               fallbackMasks = 0, emptyMasks = 0, skipped = 0, maskEvaluations = 0;
  double totalActiveFrames = 0;

  bool shareFeatures = false;
  // An exception during warm-up is only logged: shareFeatures then stays false and extraction
  // proceeds by the other routes.
  try {
    const platform::MultiArray silence(fbankInputShape_, platform::MultiArrayDataType::float32);
    const platform::MultiArray features = runFbankModel(silence);
    // The question is the warm-up call too.
    if (embeddingTakesWeightRows_ && !features.shape().empty() && features.shape()[0] == 1)
      shareFeatures = answersRowPerWeights(features);
    else
      runEmbeddingModel(features, prepareWeightsInput(std::vector<float>(weightFrameCount_, 0.0F)));
  } catch (const std::exception& error) {
    logger.debug(std::string("Embedding warmup skipped due to error: ") + error.what());
  }

  // One (chunk, speaker) mask that yields an embedding: its record, the model's weights, and
  // the pair whose embedding it takes (itself, or an earlier one when the mask cache hits).
  struct Pair {
    TimedEmbedding record;
    std::size_t stagedIndex;
    std::vector<float> weights;
    std::size_t source;
  };

  // Appends a pair for each speaker of the chunk whose mask is usable, without running a model.
  // Speakers with too little activity leave no pair, so speaker numbers in the results can have
  // gaps.
  const auto planChunk = [&](const Staged& info, std::size_t stagedIndex, std::vector<Pair>& pairs) {
    const auto frames = static_cast<std::int64_t>(info.speakerWeights.size());
    if (frames == 0) return;
    const auto speakers = static_cast<std::int64_t>(info.speakerWeights.front().size());
    if (speakers == 0) return;
    // The loops below index each frame by the first frame's speaker count, so a shorter row would
    // be read past its end.
    for (const auto& row : info.speakerWeights)
      if (static_cast<std::int64_t>(row.size()) < speakers)
        throw OfflineDiarizationError::processingFailed("chunk " + std::to_string(info.chunkIndex) +
                                                        " has a frame with fewer speakers than its first");
    // Activity wanted from a mask without overlap, in frames and rounded up: 1.0 s at 0.03 s per
    // frame is 33.3, so 34. At least one frame is required.
    const float minActiveFrames =
        info.frameDuration > 0
            ? static_cast<float>(std::max<std::int64_t>(
                  1, static_cast<std::int64_t>(
                         std::ceil(config_.embedding.minSegmentDurationSeconds / info.frameDuration))))
            : 1.0F;
    std::vector<bool> overlapped(frames, false);
    if (config_.embedding.excludeOverlap)
      for (std::int64_t f = 0; f < frames; ++f) {
        int active = 0;
        for (std::int64_t s = 0; s < speakers; ++s)
          if (info.speakerWeights[f][s] > kActive) ++active;
        // A frame is overlapped once two speakers are active in it; it is then cleared from the
        // clean mask of every speaker, not just the quieter one.
        overlapped[f] = active >= 2;
      }
    std::vector<float> mask(frames);
    for (std::int64_t s = 0; s < speakers; ++s) {
      const auto t0 = Clock::now();
      for (std::int64_t f = 0; f < frames; ++f) mask[f] = info.speakerWeights[f][s];
      const float sum = std::accumulate(mask.begin(), mask.end(), 0.0F);
      // Written as a negated comparison so that a NaN sum is dropped too.
      if (!(sum > 0)) {
        maskTotal += Clock::now() - t0;
        ++emptyMasks;
        continue;
      }
      std::vector<float> clean = mask;
      if (config_.embedding.excludeOverlap)
        for (std::int64_t f = 0; f < frames; ++f)
          if (overlapped[f]) clean[f] = 0;
      const float cleanSum = std::accumulate(clean.begin(), clean.end(), 0.0F);
      // A speaker whose clean activity is under a fifth of the chunk is dropped: with 589 frames
      // the limit is 117.8. The fallback below therefore applies only where minActiveFrames
      // exceeds that fifth.
      if (cleanSum < 0.2F * static_cast<float>(frames)) {
        maskTotal += Clock::now() - t0;
        ++emptyMasks;
        continue;
      }
      std::vector<float> chosen;
      float active;
      // Prefers the mask without overlap and returns to the full one when too little is left. With
      // 100 frames and a minimum of 34, a clean sum of 25 passes the limit of 20 but selects the
      // full mask.
      if (cleanSum >= minActiveFrames) {
        chosen = std::move(clean);
        active = cleanSum;
      } else {
        chosen = mask;
        active = sum;
        ++fallbackMasks;
      }
      const auto t1 = Clock::now();
      maskTotal += t1 - t0;
      if (!(active > 0)) {
        ++emptyMasks;
        continue;
      }
      std::vector<float> weights;
      // The model takes weightFrameCount_ weights, so a mask of another length is interpolated to
      // it. The record keeps the original mask, whose indexes match the chunk's frames.
      if (static_cast<std::int64_t>(chosen.size()) == weightFrameCount_)
        weights = chosen;
      else
        weights = WeightInterpolation::InterpolationCoefficients(static_cast<std::int64_t>(chosen.size()),
                                                                 weightFrameCount_)
                      .interpolate(chosen);
      const float weightSum = std::accumulate(weights.begin(), weights.end(), 0.0F);
      resampleTotal += Clock::now() - t1;
      if (!(weightSum > 0)) {
        ++emptyMasks;
        continue;
      }
      // The index this pair will have once pushed. No path between here and the push skips the
      // speaker, so the number stays right.
      std::size_t source = pairs.size();
      const auto cached = cache.find(s);
      // A hit leaves the cached mask in place, so later masks are compared with the one that
      // actually ran the model and slow drift cannot build up. It also means a source is a pair
      // that is its own source, so one lookup reaches the embedding. A miss replaces the entry.
      if (skip && cached != cache.end() &&
          maskCosineSimilarity(chosen, cached->second.mask) >= skip->threshold) {
        source = cached->second.pair;
        ++skipped;
      } else if (skip) {
        cache[s] = {chosen, source};
      }
      // Finds the first and last active frames; pauses between them stay inside the span. An
      // endFrame of -1 marks that none was found yet, and if none is, the span becomes frame 0
      // alone.
      std::int64_t startFrame = 0, endFrame = -1;
      for (std::int64_t f = 0; f < frames; ++f)
        if (chosen[f] > kActive) {
          if (endFrame < 0) startFrame = f;
          endFrame = f;
        }
      if (endFrame < 0) endFrame = startFrame;
      ++validMasks;
      totalActiveFrames += active;
      TimedEmbedding record;
      record.chunkIndex = info.chunkIndex;
      record.speakerIndex = s;
      record.startFrame = startFrame;
      record.endFrame = endFrame;
      record.startTime = info.offset + info.frameDuration * static_cast<double>(startFrame);
      // One is added because the last frame is included in the span. With offset 10 s and 0.02 s
      // frames, frames 5 to 9 run from 10.1 s to 10.2 s.
      record.endTime = info.offset + info.frameDuration * static_cast<double>(endFrame + 1);
      // Moved last, as the cache copy and the frame scan above still read it.
      record.frameWeights = std::move(chosen);
      pairs.push_back({std::move(record), stagedIndex, std::move(weights), source});
    }
    // Counts dropped speakers as well, because preparing their masks took time that the
    // per-evaluation average covers.
    maskEvaluations += speakers;
  };

  // A batch of windows in flight: its windows, their features and the masks planned on them,
  // and the numbers of its embedding calls in the queue.
  struct Batch {
    std::vector<Staged> staged;
    std::vector<platform::MultiArray> features;
    std::vector<Pair> pairs;
    // Half-open range of queue numbers: endCall is the number after the batch's last embedding
    // call.
    std::size_t firstCall = 0, endCall = 0;
  };
  // Declared before the queue, so that no queued call outlives what it works on.
  std::list<Batch> inFlight;
  // Guards fbankTotal and embeddingTotal, which queued calls add to. The mask, resampling and PLDA
  // totals are changed on the calling thread alone and need no lock.
  std::mutex timing;
  offline_detail::CallQueue calls(callsAtOnce_);
  // Runs the work before taking the lock, so calls do not hold each other up. Durations of
  // concurrent calls add together, and a total can exceed the elapsed time.
  const auto timed = [&](Clock::duration& total, auto&& work) {
    const auto start = Clock::now();
    work();
    const std::lock_guard lock(timing);
    total += Clock::now() - start;
  };

  // Projects the collected embeddings and moves their records to the results. pending and
  // pendingEmbeddings run in parallel, entry i of one belonging to entry i of the other, so they
  // are filled and cleared together.
  const auto runPlda = [&] {
    const auto start = Clock::now();
    // Stays alive through the transform, which runs on this thread while embedding calls of the
    // next batch may still be under way.
    const platform::ModelCallThreadLimit limit(calls.callThreadLimit());
    const auto rho = pldaTransform_.transform(pendingEmbeddings);
    pldaTotal += Clock::now() - start;
    ++pldaBatches;
    pldaCount += static_cast<std::int64_t>(rho.size());
    // Checked before the loop, which would otherwise read past the end of rho or leave projections
    // unassigned.
    if (rho.size() != pending.size())
      throw OfflineDiarizationError::processingFailed("PldaRho batch size mismatch (expected " +
                                                      std::to_string(pending.size()) + ", got " +
                                                      std::to_string(rho.size()) + ")");
    for (std::size_t i = 0; i < pending.size(); ++i) {
      pending[i].rho128 = rho[i];
      results.push_back(std::move(pending[i]));
    }
    pending.clear();
    pendingEmbeddings.clear();
  };

  // Every mask of the staged chunks is planned first, so that the embedding model sees them
  // in batches; the records then leave in the same order, through PLDA batches, as if each had
  // been embedded on its own. The batch's calls are queued behind the batch before's: the
  // workers the batch before leaves free take them while its last windows are embedded.
  const auto dispatch = [&] {
    if (fbankBatches == 0 && batchesBegin) batchesBegin();
    // Queued calls keep a pointer to this batch. A list leaves its elements in place when others
    // are added or removed, which a vector would not.
    Batch& batch = inFlight.emplace_back();
    batch.staged = std::move(staged);
    // A moved-from vector holds an unspecified state; clearing it makes it empty for the next
    // batch.
    staged.clear();
    // Planning ends before any call on this batch is queued, because adding pairs can move the
    // vector that the calls later read and write.
    for (std::size_t i = 0; i < batch.staged.size(); ++i) planChunk(batch.staged[i], i, batch.pairs);
    // Pair numbers start again with the next batch, so an embedding is reused only within one
    // batch.
    cache.clear();
    ++fbankBatches;
    // Sized in advance so that each filter bank call can write its own element without a lock or a
    // reallocation.
    batch.features.resize(batch.staged.size());
    const std::size_t firstFbank = calls.pushed();
    for (std::size_t i = 0; i < batch.staged.size(); ++i)
      calls.push([this, &timed, &fbankTotal, target = &batch, i] {
        timed(fbankTotal, [&] { target->features[i] = runFbankModel(target->staged[i].audio); });
      });
    // The embedding calls read these features, so all of them must be finished before the first is
    // queued.
    calls.waitFor(firstFbank, calls.pushed());
    auto& pairs = batch.pairs;
    // Pairs that borrow an embedding are left out here and filled in by finishOldest.
    std::vector<std::size_t> toRun;
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].source == i) toRun.push_back(i);
    batch.firstCall = calls.pushed();
    // Masks of one window share its features when the model takes weights rows; else the
    // masks go in batches of the model's size.
    for (std::size_t first = 0, last = 0; first < toRun.size(); first = last) {
      const std::size_t window = pairs[toRun[first]].stagedIndex;
      const auto limit = static_cast<std::size_t>(shareFeatures ? batchLimit : embeddingBatch);
      // Extends the group up to the limit and, when sharing, stops at the next window. Five masks
      // from windows 0, 0, 0, 1, 1 make groups of 3 and 2 when sharing; stacked with a limit of 4
      // they make 4 and 1.
      for (last = first + 1; last < toRun.size() && last - first < limit; ++last)
        if (shareFeatures && pairs[toRun[last]].stagedIndex != window) break;
      std::vector<std::size_t> group(toRun.begin() + first, toRun.begin() + last);
      calls.push([this, &timed, &embeddingTotal, shareFeatures, target = &batch, group = std::move(group)] {
        timed(embeddingTotal, [&] {
          std::vector<EmbeddingRequest> requests;
          for (const std::size_t k : group)
            requests.push_back({&target->features[target->pairs[k].stagedIndex], &target->pairs[k].weights});
          auto embeddings = runEmbeddingBatch(requests, shareFeatures);
          // Groups have no pair in common, so concurrent calls write to different records.
          for (std::size_t k = 0; k < group.size(); ++k)
            target->pairs[group[k]].record.embedding256 = std::move(embeddings[k]);
        });
      });
    }
    batch.endCall = calls.pushed();
  };
  // The oldest batch in flight, once embedded: its records go on in order.
  const auto finishOldest = [&] {
    Batch& batch = inFlight.front();
    // The records are incomplete until the batch's embedding calls have finished, so nothing may
    // read them earlier.
    calls.waitFor(batch.firstCall, batch.endCall);
    auto& pairs = batch.pairs;
    // Done in a pass of its own before any record is moved out, since the loop below empties the
    // sources that borrowing pairs copy from.
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].source != i) pairs[i].record.embedding256 = pairs[pairs[i].source].record.embedding256;
    for (auto& pair : pairs) {
      pendingEmbeddings.push_back(pair.record.embedding256);
      pending.push_back(std::move(pair.record));
      // PLDA batches count masks, not windows, so one can span two window batches; what is left
      // over waits in pending for the next batch or the final call.
      if (static_cast<std::int64_t>(pending.size()) >= batchLimit) runPlda();
    }
    inFlight.pop_front();
  };
  while (auto chunk = stream.next(stop)) {
    detail::throwIfCancelled(stop);
    const auto frames = static_cast<std::int64_t>(chunk->speakerWeights.size());
    if (frames == 0) continue;
    // Without a positive frame duration, the window is divided evenly: 10 s over 589 frames is
    // about 0.017 s each.
    const double frameDuration =
        chunk->frameDuration > 0 ? chunk->frameDuration : window / static_cast<double>(frames);
    // A NaN or infinite offset is replaced by the chunk's place in a row of windows laid end to
    // end.
    const double offset = std::isfinite(chunk->chunkOffsetSeconds)
                              ? chunk->chunkOffsetSeconds
                              : static_cast<double>(chunk->chunkIndex) * window;
    const std::int64_t first = roundedSample(offset, config_.segmentation.sampleRate);
    const std::int64_t start = std::max<std::int64_t>(0, std::min(total, first));
    const std::int64_t end = std::min(total, start + windowSamples_);
    // A chunk that starts at or after the end of the audio has no samples and yields no record.
    if (end - start <= 0) continue;
    // The buffer serves every window, so it is cleared to keep samples of the one before out of a
    // short window.
    std::fill(chunkBuffer.begin(), chunkBuffer.end(), 0.0F);
    audioSource.copySamples(chunkBuffer.data(), start, windowSamples_);
    staged.push_back({prepareFbankInput(chunkBuffer.data(), end - start), chunk->chunkIndex, offset,
                      frameDuration, std::move(chunk->speakerWeights)});
    ++windowCount;
    if (static_cast<std::int64_t>(staged.size()) == batchLimit) {
      dispatch();
      // Finishes the older batch only after the newer one is queued, which keeps the workers
      // supplied while limiting memory to two batches.
      if (inFlight.size() > 1) finishOldest();
    }
  }
  // If the stream ended because of a stop, this throws instead of returning results for part of
  // the audio.
  detail::throwIfCancelled(stop);
  // Sends on the last, partly filled batch; the batches in flight are then finished oldest first,
  // and the remaining records go through PLDA.
  if (!staged.empty()) dispatch();
  while (!inFlight.empty()) finishOldest();
  if (!pending.empty()) runPlda();

  char line[512];
  // Also keeps the mean below from dividing by zero.
  if (validMasks == 0) {
    logger.debug("Embedding extractor produced no valid speaker masks");
  } else {
    std::snprintf(
        line, sizeof line,
        "Embedding masks generated: %zu (meanActiveFrames=%.2f, fallbackMasks=%lld, emptyMasks=%lld)",
        results.size(), totalActiveFrames / static_cast<double>(validMasks),
        static_cast<long long>(fallbackMasks), static_cast<long long>(emptyMasks));
    logger.debug(line);
  }
  if (windowCount > 0 || maskEvaluations > 0 || pldaCount > 0) {
    const auto per = [](Clock::duration d, std::int64_t n) {
      return n > 0 ? ms(d) / static_cast<double>(n) : 0.0;
    };
    std::snprintf(
        line, sizeof line,
        "Embedding timings: fbankTotal=%.2fms (perWindow=%.3fms), maskPrepTotal=%.2fms (perEval=%.3fms), "
        "resampleTotal=%.2fms (perValid=%.3fms), embeddingTotal=%.2fms (perValid=%.3fms), pldaTotal=%.2fms "
        "(perValid=%.3fms), batches(fbank=%lld, plda=%lld)",
        ms(fbankTotal), per(fbankTotal, windowCount), ms(maskTotal), per(maskTotal, maskEvaluations),
        ms(resampleTotal), per(resampleTotal, validMasks), ms(embeddingTotal),
        per(embeddingTotal, validMasks), ms(pldaTotal), per(pldaTotal, validMasks),
        static_cast<long long>(fbankBatches), static_cast<long long>(pldaBatches));
    std::string text = line;
    if (skipped >= 1) text += ", skipped=" + std::to_string(skipped) + "/" + std::to_string(validMasks);
    logger.debug(text);
  }
  return results;
}

// Puts the whole segmentation into a stream and closes it before extraction starts. No stop token
// is passed, so this form cannot be cancelled.
std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const AudioSampleSource& audioSource, const SegmentationOutput& segmentation) const {
  auto [stream, continuation] = AsyncStream<SegmentationChunk>::make();
  for (std::int64_t k = 0; k < segmentation.numChunks; ++k) {
    // Chunks without weights are left out but keep their number, so chunkIndex in the results
    // still indexes the segmentation.
    if (k >= static_cast<std::int64_t>(segmentation.speakerWeights.size()) ||
        segmentation.speakerWeights[k].empty())
      continue;
    SegmentationChunk chunk;
    chunk.chunkIndex = k;
    chunk.chunkOffsetSeconds = k < static_cast<std::int64_t>(segmentation.chunkOffsets.size())
                                   ? segmentation.chunkOffsets[k]
                                   : static_cast<double>(k) * config_.segmentation.windowDurationSeconds;
    chunk.frameDuration = segmentation.frameDuration;
    if (k < static_cast<std::int64_t>(segmentation.logProbs.size()))
      chunk.logProbs = segmentation.logProbs[k];
    chunk.speakerWeights = segmentation.speakerWeights[k];
    continuation.yield(std::move(chunk));
  }
  // Ends the stream; without this the reading loop would wait for further chunks.
  continuation.finish();
  return extractEmbeddings(audioSource, stream);
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const std::vector<float>& audio, const SegmentationOutput& segmentation) const {
  const ArrayAudioSampleSource source(audio);
  return extractEmbeddings(source, segmentation);
}

// Embeds a span as if one speaker filled it, on the calling thread. A span longer than the window
// is cut to its first windowSamples_ samples, and the ends are clamped to the audio.
std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& audioSource,
                                                        double startSeconds, double endSeconds) const {
  const std::int64_t rate = config_.segmentation.sampleRate;
  const std::int64_t start = std::max<std::int64_t>(0, roundedSample(startSeconds, rate));
  const std::int64_t end = std::min(audioSource.sampleCount(), roundedSample(endSeconds, rate));
  const std::int64_t length = std::min(end - start, windowSamples_);
  // Reached when the span is reversed, rounds to no samples, or lies outside the audio.
  if (length < 1)
    throw OfflineDiarizationError::processingFailed("embedSpan: empty span [" +
                                                    detail::shortestText(startSeconds) + "s, " +
                                                    detail::shortestText(endSeconds) + "s)");
  std::vector<float> buffer(static_cast<std::size_t>(windowSamples_), 0.0F);
  audioSource.copySamples(buffer.data(), start, length);
  const auto features = runFbankModel(prepareFbankInput(buffer.data(), length));
  const double share = static_cast<double>(length) / static_cast<double>(windowSamples_);
  // Weight frames covered by the span, in proportion to the window. With a window of 160000
  // samples and 589 frames, 2.5 s at 16000 Hz is 40000 samples, a share of 0.25, and 147.25 rounds
  // to 147. At least one frame is kept so that a very short span still has weight.
  const auto k = std::max<std::int64_t>(
      1, std::min(weightFrameCount_,
                  static_cast<std::int64_t>(std::round(share * static_cast<double>(weightFrameCount_)))));
  std::vector<float> weights(weightFrameCount_, 0.0F);
  // Frames past the span keep weight 0, so the padding after it is not weighted as speech.
  std::fill(weights.begin(), weights.begin() + k, 1.0F);
  return runEmbeddingModel(features, prepareWeightsInput(weights));
}

}  // namespace rivulet
