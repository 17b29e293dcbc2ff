/*
 * Cuts the recording into overlapping windows, runs the segmentation model on them batch by batch,
 * and collects per-window log-probabilities and 0/1 speaker weights. A batch passes through four
 * steps in process(): choose the start samples, fill the input arrays on the calling thread, push
 * the predictions to a CallQueue and wait for them, then decode the answers in window order. The
 * sample buffer, the next start and the chunk counter live across batches, so windows must be
 * filled in ascending order. Cancellation is checked after the warm-up, before the predictions and
 * after the decoding of a batch.
 */
#include "Rivulet/diarization/offline/OfflineSegmentationProcessor.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/diarization/VDSPOperations.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/detail/CallQueue.hpp"
#include "Rivulet/diarization/offline/detail/SegmentationStatistics.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"

namespace rivulet {
namespace {

// Rows are indexed by winning class and columns by local speaker: winner 5 reads {true, false,
// true}, so speakers 0 and 2 get weight 1. process() limits the index to 7 before the lookup, so
// the number of rows and that limit must change together.
constexpr std::array<std::array<bool, 3>, 8> kPowerset = {{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, false},
    {true, false, true},
    {false, true, true},
    {true, true, true},
}};

// Tries the two known output names in order of preference, so an answer holding both yields the
// segments array.
std::optional<platform::MultiArray> segmentationArray(const platform::DictionaryFeatureProvider& output) {
  for (const char* name : {SpeakerFeatureNames::segments, SpeakerFeatureNames::logProbs})
    if (auto array = output.featureValue(name)) return array;
  // With neither name present, the first entry of the dictionary is taken whatever it is called;
  // the loop never reaches a second one. Only an empty dictionary falls through to nullopt, which
  // checkedScores turns into an error.
  for (const auto& [name, array] : output.dictionary()) return array;
  return std::nullopt;
}

std::string shapeText(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

// A call's class scores, dense float32 [B', F, C] or [F, C]. Throws processingFailed for an
// answer without an array, of another rank than 2 or 3, or without classes.
platform::MultiArray checkedScores(const platform::DictionaryFeatureProvider& prediction,
                                   const AppLogger& logger) {
  const auto array = segmentationArray(prediction);
  // The error lists the feature names the model did return, which shows at once whether a wrong
  // model was loaded.
  if (!array) {
    std::string names = "[";
    bool first = true;
    for (const auto& name : prediction.featureNames()) {
      names += (first ? "\"" : ", \"") + name + "\"";
      first = false;
    }
    throw OfflineDiarizationError::processingFailed(
        "Segmentation model missing expected multiarray output. Available: " + names + "]");
  }
  const auto& shape = array->shape();
  if (shape.size() != 2 && shape.size() != 3)
    throw OfflineDiarizationError::processingFailed("Unexpected segmentation output shape " +
                                                    shapeText(shape));
  // Classes are the last dimension in both accepted ranks, so back() works for [B', F, C] and [F,
  // C] alike.
  const std::int64_t classes = shape.back();
  if (classes < 1) throw OfflineDiarizationError::processingFailed("Segmentation model reported no classes");
  // Too many classes are logged, not rejected: the extra ones still take part in the softmax and
  // can win a frame, and process() then maps them to the last powerset row.
  if (classes > 8)
    logger.error("Segmentation model returned " + std::to_string(classes) +
                 " classes but only 8 powerset entries available");
  // A dense copy lets process() reach a frame by plain multiplication, whatever element type or
  // memory layout the model chose.
  return array->copy(platform::MultiArrayDataType::float32);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

OfflineSegmentationProcessor::OfflineSegmentationProcessor(std::function<int()> callsAtOnce)
    : callsAtOnce_(std::move(callsAtOnce)) {}

SegmentationOutput OfflineSegmentationProcessor::process(const AudioSampleSource& audioSource,
                                                         platform::Model& segmentationModel,
                                                         const OfflineDiarizerConfig& config,
                                                         const ChunkHandler& chunkHandler,
                                                         std::stop_token stop) const {
  const AppLogger logger("OfflineSegmentation");
  const std::int64_t n = audioSource.sampleCount();
  if (n <= 0) throw OfflineDiarizationError::noSpeechDetected();
  const std::int64_t w = config.samplesPerWindow();
  const std::int64_t step = config.samplesPerStep();
  const float onset = config.segmentation.speechOnsetThreshold;
  logger.debug("Offline segmentation: chunkSize=" + std::to_string(w) + ", stepSize=" + std::to_string(step) +
               ", totalSamples=" + std::to_string(n));

  // The warm-up uses the shape of a single window and runs before the timers start, so its cost
  // stays out of the logged prediction time.
  try {
    platform::MultiArray silence({1, 1, w}, platform::MultiArrayDataType::float32);
    segmentationModel.prediction(
        platform::DictionaryFeatureProvider({{SpeakerFeatureNames::audio, silence}}));
  } catch (const std::exception& error) {
    logger.debug(std::string("Segmentation warmup skipped due to error: ") + error.what());
  }
  // Placed after the catch so that a stop requested during the warm-up ends the run before any
  // audio is read.
  detail::throwIfCancelled(stop);

  offline_detail::CallQueue calls(callsAtOnce_);
  SegmentationOutput output;
  output.numSpeakers = 3;
  // Holds the samples of the window that starts at previousStart once filled is true. It survives
  // from one batch to the next, so the first window of a new batch can reuse the overlap too.
  std::vector<float> window(static_cast<std::size_t>(w), 0.0F);
  std::int64_t previousStart = 0;
  bool filled = false;
  // An empty handler converts to false and is never called; a stop answer later clears the same
  // flag.
  bool handlerEnabled = static_cast<bool>(chunkHandler);
  std::int64_t nextStart = 0;
  std::int64_t chunkCounter = 0;
  std::int64_t frames = 0;
  double frameDuration = 0;
  offline_detail::SegmentationStatistics statistics;
  std::int64_t windows = 0;
  double fillingMs = 0, predictionMs = 0;

  while (true) {
    std::vector<std::int64_t> starts;
    // Collects the next starts and leaves nextStart where the following batch resumes. With n =
    // 10, w = 4 and step = 2 the starts are 0, 2, 4, 6 and 8, the last window holding two real
    // samples. The step must be positive, or nextStart would never reach n.
    for (; nextStart < n && static_cast<std::int64_t>(starts.size()) < maxWindowsPerBatch; nextStart += step)
      starts.push_back(nextStart);
    if (starts.empty()) {
      // As n is positive, the first batch always has a start. The counter can therefore still be 0
      // here only if the model's answers held no windows, such as a leading dimension of 0.
      if (chunkCounter == 0)
        throw OfflineDiarizationError::processingFailed("Segmentation produced no analysis windows");
      break;
    }
    const auto b = static_cast<std::int64_t>(starts.size());
    // Decided once per batch, so the input shapes, the fill loop and the decoding agree on the
    // same split. Ten windows with perCall = 4 become calls of 4, 4 and 2 windows.
    const std::int64_t perCall = callsAtOnce_ && callsAtOnce_() > 1 ? windowsPerSideCall : b;
    std::vector<platform::MultiArray> inputs;
    for (std::int64_t first = 0; first < b; first += perCall)
      inputs.emplace_back(std::vector<std::int64_t>{std::min(perCall, b - first), 1, w},
                          platform::MultiArrayDataType::float32);
    const auto fillStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < b; ++i) {
      const std::int64_t o = starts[i];
      // Consecutive overlapping windows share w - step samples, so only the new tail is read from
      // the source. With w = 10 and step = 3, samples 3 to 9 of the buffer move to 0 to 6 and
      // three new ones are read. std::copy may work in place here because the destination begins
      // before the source.
      if (step < w && filled && previousStart + step == o) {
        const std::int64_t keep = w - step;
        std::copy(window.begin() + step, window.end(), window.begin());
        std::fill(window.begin() + keep, window.end(), 0.0F);
        // Near the end fewer than step samples are left. With n = 12, w = 10, step = 3 and o = 3,
        // the read starts at 10 and gets 2 samples; at o = 6 it would start at 13, fresh is -1 and
        // nothing is read. The zeros written just before remain as padding.
        const std::int64_t fresh = std::min(step, n - (o + keep));
        if (fresh > 0) audioSource.copySamples(window.data() + keep, o + keep, fresh);
      } else {
        std::fill(window.begin(), window.end(), 0.0F);
        const std::int64_t available = std::max<std::int64_t>(0, std::min(n - o, w));
        if (available > 0) audioSource.copySamples(window.data(), o, available);
      }
      // Window i lands in row i % perCall of input i / perCall: with perCall = 4, window 6 is row
      // 2 of input 1.
      std::copy(window.begin(), window.end(), inputs[i / perCall].data<float>() + (i % perCall) * w);
      previousStart = o;
      filled = true;
    }
    fillingMs += millisecondsSince(fillStart);
    windows += b;

    detail::throwIfCancelled(stop);
    const auto predictStart = std::chrono::steady_clock::now();
    // Sized before the first push, so the slots never move while calls write to them. Each call
    // writes only its own slot, which keeps the results in window order whichever call finishes
    // first.
    std::vector<std::optional<platform::DictionaryFeatureProvider>> predictions(inputs.size());
    // Marks where this batch begins in the queue's running count, so the wait below covers just
    // its own calls. The pushed lambdas refer to this batch's locals, so the wait has to come
    // before predictions is read.
    const std::size_t firstCall = calls.pushed();
    for (std::size_t call = 0; call < inputs.size(); ++call)
      calls.push([&, call] {
        predictions[call] = segmentationModel.prediction(
            platform::DictionaryFeatureProvider({{SpeakerFeatureNames::audio, inputs[call]}}));
      });
    calls.waitFor(firstCall, calls.pushed());
    predictionMs += millisecondsSince(predictStart);

    for (std::size_t call = 0; call < predictions.size(); ++call) {
      // Maps the call back to its place in starts: with perCall = 4, call 2 begins at window 8.
      const std::int64_t firstWindow = static_cast<std::int64_t>(call) * perCall;
      const std::int64_t callWindows = inputs[call].shape()[0];
      const platform::MultiArray dense = checkedScores(*predictions[call], logger);
      const auto& shape = dense.shape();
      const std::int64_t batches = shape.size() == 3 ? shape[0] : 1;
      frames = shape[shape.size() - 2];
      const std::int64_t classes = shape.back();
      // The window's length is spread evenly over its frames; 10 seconds and 500 frames would give
      // 0.02 seconds per frame.
      frameDuration = config.segmentation.windowDurationSeconds / static_cast<double>(frames);
      const float* scores = dense.data<float>();

      // The second bound keeps the index into starts within this call's windows if the model
      // returns more rows than it was given. If it returns fewer, the windows without a row
      // produce no chunk.
      for (std::int64_t chunk = 0; chunk < batches && chunk < callWindows; ++chunk) {
        const double offset = static_cast<double>(starts[firstWindow + chunk]) /
                              static_cast<double>(config.segmentation.sampleRate);
        output.chunkOffsets.push_back(offset);
        std::vector<std::vector<float>> logProbs(frames, std::vector<float>(classes));
        std::vector<std::vector<float>> weights(frames, std::vector<float>(3, 0.0F));
        std::vector<float> probabilities(static_cast<std::size_t>(classes));
        for (std::int64_t t = 0; t < frames; ++t) {
          const float* row = scores + (chunk * frames + t) * classes;
          std::int64_t winner = 0;
          // The strict comparison gives a tie to the lowest class. A frame whose scores are all
          // NaN has no winner and stays at class 0, that is, no speaker.
          float best = std::numeric_limits<float>::lowest();
          for (std::int64_t c = 0; c < classes; ++c)
            if (row[c] > best) {
              best = row[c];
              winner = c;
            }
          // Subtracting the log of the summed exponentials makes the frame's probabilities add up
          // to 1. Two classes scoring 0 and 0 give lse = 0.693, log-probabilities of -0.693 and
          // probabilities of 0.5.
          const float lse = VDSPOperations::logSumExp(std::span<const float>(row, classes));
          for (std::int64_t c = 0; c < classes; ++c) {
            logProbs[t][c] = row[c] - lse;
            probabilities[c] = std::exp(logProbs[t][c]);
          }
          const auto& speakers = kPowerset[std::min<std::int64_t>(winner, 7)];
          for (int s = 0; s < 3; ++s)
            if (speakers[s]) weights[t][s] = 1.0F;
          // Class 0 means nobody speaks, so 1 - probabilities[0] is the chance of speech: 0.3 for
          // class 0 gives 0.7, which passes an onset of 0.5. The threshold feeds only the logged
          // figures; the weights above come from the winning class alone.
          statistics.addFrame(probabilities, winner,
                              std::clamp(1.0F - probabilities[0], 0.0F, 1.0F) >= onset);
        }
        if (handlerEnabled) {
          // The chunk gets its own copies of both tables, and it must be built before they are
          // moved into the output below.
          const SegmentationChunk delivered{chunkCounter, offset, frameDuration, logProbs, weights};
          if (chunkHandler(delivered) == SegmentationChunkContinuation::stop) handlerEnabled = false;
        }
        if (chunkCounter == 0) {
          std::array<std::int64_t, 3> active{};
          for (const auto& frame : weights)
            for (std::size_t s = 0; s < 3; ++s)
              if (frame[s] >= onset) ++active[s];
          logger.debug("Chunk 0 speaker frame counts: [" + std::to_string(active[0]) + ", " +
                       std::to_string(active[1]) + ", " + std::to_string(active[2]) + "]");
        }
        output.logProbs.push_back(std::move(logProbs));
        output.speakerWeights.push_back(std::move(weights));
        ++chunkCounter;
      }
    }
    detail::throwIfCancelled(stop);
  }

  // Counts the chunks actually decoded, which can be fewer than the windows prepared.
  output.numChunks = static_cast<std::int64_t>(output.logProbs.size());
  output.numFrames = frames;
  output.frameDuration = frameDuration;
  for (const std::string& line : statistics.lines(frames * output.numChunks, frameDuration))
    logger.debug(line);
  if (windows > 0) {
    char line[256];
    std::snprintf(
        line, sizeof line,
        "Segmentation timings: windows=%lld prepareTotal=%.2fms (perWindow=%.4fms) predictionTotal=%.2fms "
        "(perWindow=%.4fms)",
        static_cast<long long>(windows), fillingMs, fillingMs / static_cast<double>(windows), predictionMs,
        predictionMs / static_cast<double>(windows));
    logger.debug(line);
  }
  return output;
}

}  // namespace rivulet
