/*
 * Each complete run walks the samples in overlapping windows and sends every window through
 * processChunk, which calls the segmentation model, then the embedding extractor, then the speaker
 * database. The segmentation frames are used three times there: as masks for the embeddings, as
 * per-speaker activity sums, and in createTimedSegments as the source of segment boundaries. Local
 * speaker index s ties masks, embeddings, activities and ids together, so these lists must keep
 * the same order. State carried between chunks is the reused sample buffer and speakerManager_,
 * whose contents also outlive the call. Chunk results are appended in order, with no merging
 * across chunk borders.
 */
#include "Rivulet/diarization/online/DiarizerManager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Rivulet/diarization/AudioValidation.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"

namespace rivulet {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whole seconds, halves away from zero.
std::int64_t wholeSeconds(float seconds) { return static_cast<std::int64_t>(std::round(seconds)); }

}  // namespace

// With a clusteringThreshold of 0.7 the speaker manager receives 0.84 for assigning and 0.56 for
// refining.
DiarizerManager::DiarizerManager(const DiarizerConfig& config)
    : config_(config),
      speakerManager_(config.clusteringThreshold * 1.2f, config.clusteringThreshold * 0.8f,
                      config.minSpeechDuration, config.minEmbeddingUpdateDuration) {}

std::shared_ptr<platform::Model> DiarizerManager::segmentationModel() const {
  return models_ ? models_->segmentationModel : nullptr;
}

// models_ is set last because isAvailable and the entry checks look at it: if building the
// extractor throws, the previous state stays in force. An extractor put in earlier through
// setEmbeddingExtractor is replaced here.
void DiarizerManager::initialize(const DiarizerModels& models) {
  logger_.info("Initializing diarization system");
  embeddingExtractor_ = std::make_shared<EmbeddingExtractor>(models.embeddingModel);
  logger_.info("EmbeddingExtractor initialized with embedding model");
  models_ = models;
}

void DiarizerManager::cleanup() {
  models_.reset();
  logger_.info("Diarization resources cleaned up");
}

bool DiarizerManager::validateEmbedding(std::span<const float> embedding) {
  return AudioValidation::validateEmbedding(embedding);
}

AudioValidationResult DiarizerManager::validateAudio(std::span<const float> samples) {
  return AudioValidation::validateAudio(samples);
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
  speakerManager_.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> samples) {
  // Both are tested because they change independently: cleanup empties models_ but keeps the
  // extractor, and setEmbeddingExtractor can store null.
  if (!embeddingExtractor_ || !models_) throw DiarizerError::notInitialized();
  const auto* output = models_->segmentationModel->modelDescription().output(SpeakerFeatureNames::segments);
  // The mask needs a concrete length, so a flexible dimension declared as -1 is refused like a
  // missing one; cast to size_t it would become a huge count.
  if (!output || output->shape.size() < 2 || output->shape[1] < 1)
    throw DiarizerError::processingFailed(
        "Cannot determine segmentation frame count from model output shape");
  // One mask of all ones selects the whole audio as a single speaker. It sums to its frame count,
  // so the threshold of 10 passed below is met by any model with at least 10 frames.
  const std::vector<std::vector<float>> masks(
      1, std::vector<float>(static_cast<std::size_t>(output->shape[1]), 1.0f));
  const auto embeddings = embeddingExtractor_->getEmbeddings(samples, masks, 10.0f);
  if (embeddings.empty()) throw DiarizerError::embeddingExtractionFailed();
  return embeddings.front();
}

DiarizationResult DiarizerManager::performCompleteDiarization(std::span<const float> samples, int sampleRate,
                                                              double atTime,
                                                              const ProgressHandler& progress) {
  if (!models_) throw DiarizerError::notInitialized();
  if (sampleRate < 1)
    throw DiarizerError::processingFailed("sample rate " + std::to_string(sampleRate) + " is not positive");
  // Durations are rounded to whole seconds before scaling. At 16000 Hz, a 10 s chunk with 2 s
  // overlap gives 160000 and 32000 samples, hence a step of 128000; an overlap of 2.5 s would
  // count as 3 s.
  const std::int64_t chunkSize = wholeSeconds(config_.chunkDuration) * sampleRate;
  const std::int64_t overlapSize = wholeSeconds(config_.chunkOverlap) * sampleRate;
  const std::int64_t step = chunkSize - overlapSize;
  // A zero step would never leave the first chunk; a negative one gives no chunks.
  if (step == 0) throw DiarizerError::processingFailed("the chunk overlap must be shorter than the chunk");
  std::vector<float> chunkBuffer(static_cast<std::size_t>(std::max<std::int64_t>(chunkSize, 1)), 0.0f);

  const auto total = static_cast<std::int64_t>(samples.size());
  // The end lies on the recording's timeline, not the call's: 272000 samples at 16000 Hz with
  // atTime 30 end at 47 s.
  const double recordingEnd = atTime + static_cast<double>(total) / sampleRate;
  std::vector<TimedSpeakerSegment> segments;
  double segmentation = 0, embedding = 0, clustering = 0;
  // Chunks start until the samples run out, even if the last one is short: 17 s with a step of 8 s
  // gives starts at 0, 8 and 16 s, the last holding 1 s. Empty input skips the loop, so the
  // division by total is never reached.
  for (std::int64_t start = 0; step > 0 && start < total; start += step) {
    const std::int64_t length = std::min(total - start, chunkSize);
    ChunkResult chunk =
        processChunk(samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)),
                     atTime + static_cast<double>(start) / sampleRate, recordingEnd, chunkSize, chunkBuffer);
    segments.insert(segments.end(), std::make_move_iterator(chunk.segments.begin()),
                    std::make_move_iterator(chunk.segments.end()));
    // Progress counts steps, not chunk ends, and is clamped because the last step may pass the
    // end: 8/17, 16/17, then 1 in the example of 17 s.
    if (progress) progress(static_cast<double>(std::min(start + step, total)) / static_cast<double>(total));
    segmentation += chunk.segmentationSeconds;
    embedding += chunk.embeddingSeconds;
    clustering += chunk.clusteringSeconds;
  }
  if (progress) progress(1.0);

  const auto postStart = Clock::now();
  DiarizationResult result;
  result.segments = std::move(segments);
  const double postProcessing = secondsSince(postStart);
  // The database copy and the timings are filled in debug mode only. The copy shows the speakers
  // after the last chunk, including those known before this call.
  if (config_.debugMode) {
    std::map<std::string, std::vector<float>> database;
    for (const auto& [id, speaker] : speakerManager_.getAllSpeakers())
      database[id] = speaker.currentEmbedding;
    result.speakerDatabase = std::move(database);
    result.timings =
        PipelineTimings(models_->compilationDuration, 0, segmentation, embedding, clustering, postProcessing);
  }
  return result;
}

DiarizerManager::ChunkResult DiarizerManager::processChunk(std::span<const float> chunk, double chunkOffset,
                                                           double recordingEnd, std::int64_t chunkSize,
                                                           std::vector<float>& chunkBuffer) {
  ChunkResult result;
  const auto chunkStart = Clock::now();
  if (static_cast<std::int64_t>(chunkBuffer.size()) != chunkSize)
    chunkBuffer.assign(static_cast<std::size_t>(chunkSize), 0.0f);
  // The buffer still holds the previous chunk, so without this clearing a short last chunk would
  // be followed by old audio instead of silence.
  std::fill(chunkBuffer.begin(), chunkBuffer.end(), 0.0f);
  std::copy_n(chunk.begin(), std::min(chunk.size(), chunkBuffer.size()), chunkBuffer.begin());
  const std::span<const float> buffered(chunkBuffer.data(), static_cast<std::size_t>(chunkSize));

  const auto segmentation =
      segmentationProcessor_.getSegments(buffered, *models_->segmentationModel, kModelChunkSamples);
  result.segmentationSeconds = secondsSince(chunkStart);

  const auto embeddingStart = Clock::now();
  // This is tested here as well because performCompleteDiarization checks models_ alone.
  if (!embeddingExtractor_) throw DiarizerError::notInitialized();
  const auto& frames = segmentation.segments.front();
  const std::size_t speakers = frames.front().size();
  // Overlapped frames are kept out of every speaker's embedding.
  std::vector<std::vector<float>> masks(speakers, std::vector<float>(frames.size(), 0.0f));
  // Turns the frame-by-speaker table into one mask per speaker. Activities of 1 and 1 sum to 2 and
  // leave the frame at zero in every mask; 1 and 0 sum to 1 and are copied.
  for (std::size_t f = 0; f < frames.size(); ++f) {
    float active = 0;
    for (float value : frames[f]) active += value;
    if (active >= 2.0f) continue;
    for (std::size_t s = 0; s < speakers; ++s) masks[s][f] = frames[f][s];
  }
  const auto embeddings = embeddingExtractor_->getEmbeddings(buffered, masks, config_.minActiveFramesCount);
  result.embeddingSeconds = secondsSince(embeddingStart);

  const auto clusteringStart = Clock::now();
  // These sums include the overlapped frames that the masks leave out. A speaker active in 12
  // frames, 5 of them overlapped, has activity 12 but a mask sum of 7.
  std::vector<float> activities(speakers, 0.0f);
  for (const auto& frame : frames) {
    for (std::size_t s = 0; s < speakers; ++s) activities[s] += frame[s];
  }
  std::vector<std::string> speakerIds(speakers);
  for (std::size_t s = 0; s < speakers; ++s) {
    // With a minimum of 10, that speaker passes the activity test although the extractor returned
    // 256 zeros for its mask, so validateEmbedding then decides alone. A skipped speaker keeps an
    // empty id, which later suppresses its segments.
    if (!(activities[s] > config_.minActiveFramesCount) || !AudioValidation::validateEmbedding(embeddings[s]))
      continue;
    // The activity is converted from frames to seconds: 100 fully active frames count as 1.6875 s
    // of speech.
    const auto speaker =
        speakerManager_.assignSpeaker(embeddings[s], activities[s] * static_cast<float>(kFrameStep));
    if (speaker) speakerIds[s] = speaker->id();
  }
  result.clusteringSeconds = secondsSince(clusteringStart);

  result.segments = createTimedSegments(segmentation.segments, chunkOffset, recordingEnd, embeddings,
                                        speakerIds, activities);
  return result;
}

// Scans each speaker's frames for unbroken active runs and turns each run into a segment. All runs
// of one speaker in a chunk share the same id and the chunk's own embedding, not the one stored in
// the database.
std::vector<TimedSpeakerSegment> DiarizerManager::createTimedSegments(
    const SegmentationProcessor::Segments& segments, double start, double recordingEnd,
    const std::vector<std::vector<float>>& embeddings, const std::vector<std::string>& speakerIds,
    const std::vector<float>& activities) const {
  std::vector<TimedSpeakerSegment> timed;
  const auto& frames = segments.front();
  const std::size_t frameCount = frames.size();
  const std::size_t speakers = frameCount > 0 ? frames.front().size() : 0;
  const double chunkEnd = start + static_cast<double>(frameCount) * kFrameStep;
  for (std::size_t s = 0; s < speakers; ++s) {
    if (activities[s] < config_.minActiveFramesCount) continue;
    const auto emit = [&](std::size_t from, std::optional<std::size_t> to) {
      if (speakerIds[s].empty() || s >= embeddings.size()) return;
      const double opened = start + static_cast<double>(from) * kFrameStep;
      // The last chunk is padded with silence past the recording's end, which the model may
      // well call speech: what lies there is not part of the recording.
      if (opened >= recordingEnd) return;
      const auto startTime = static_cast<float>(opened);
      // The end is exclusive, since `to` is the first inactive frame. In a chunk starting at 8 s,
      // a run from frame 40 to 100 covers 8.675 to 9.6875 s; if the recording ends at 9 s, it is
      // cut there, and the minimum duration is tested on the shortened length.
      const auto endTime = static_cast<float>(
          std::min(to ? start + static_cast<double>(*to) * kFrameStep : chunkEnd, recordingEnd));
      if (!(endTime - startTime >= config_.minSpeechDuration)) return;
      // A run contains at least its opening frame, so the division below never has a zero divisor.
      const std::size_t runFrames = (to ? *to : frameCount) - from;
      const float norm = std::sqrt(VDSPOperations::sumOfSquares(embeddings[s]));
      // An embedding norm of 10 or more leaves the activity ratio unchanged; a norm of 5 halves
      // it.
      const float quality = (activities[s] / static_cast<float>(runFrames)) * std::min(norm / 10.0f, 1.0f);
      timed.emplace_back(speakerIds[s], embeddings[s], startTime, endTime, quality);
    };
    // The frame the speaker's run opened at; a plain value, where GCC 12 took an optional one
    // for uninitialized.
    constexpr std::size_t kClosed = std::numeric_limits<std::size_t>::max();
    std::size_t open = kClosed;
    for (std::size_t f = 0; f < frameCount; ++f) {
      bool otherLoud = false;
      for (std::size_t o = 0; o < speakers; ++o) {
        if (o != s && frames[f][o] > 0.3f) otherLoud = true;
      }
      // The bar drops while someone else is above 0.3, so a quieter voice under another is kept:
      // 0.2 is active beside a 0.4, but inactive when the others are at 0.1.
      const bool active = frames[f][s] > (otherLoud ? 0.15f : 0.3f);
      if (active && open == kClosed) {
        open = f;
      } else if (!active && open != kClosed) {
        emit(open, f);
        open = kClosed;
      }
    }
    // A run still open after the last frame has no closing frame, so it ends at chunkEnd.
    if (open != kClosed) emit(open, std::nullopt);
  }
  // Segments were collected speaker by speaker, so they need ordering by time; equal starts keep
  // the speaker order.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
                     return a.startTimeSeconds() < b.startTimeSeconds();
                   });
  return timed;
}

}  // namespace rivulet
