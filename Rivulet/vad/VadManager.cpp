/*
 * Turns 16 kHz audio into speech probabilities, and those into stream events or time segments.
 * Batches, streaming and file segmentation all meet in processChunkLocked, which fits the chunk to
 * the model's length, runs the model and returns the state that the following chunk must be given,
 * so the chunks of one recording have to go through in order. The model's input arrays are pooled
 * and reused between calls, which is why operation_ is held during inference and why the Locked
 * helpers expect it held already. Segmentation needs probabilities alone, so it can also work from
 * stored results.
 */
#include "Rivulet/vad/VadManager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "Rivulet/audio/AudioFileResampler.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/vad/VadError.hpp"
#include "Rivulet/vad/detail/SpeechRangeDetector.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Paths.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

namespace features = platform::contract::sileroVad::features;

// The model takes the context and the chunk as one row: 64 + 4096 = 4160 values.
constexpr std::int64_t kAudioInputLength = VadState::contextLength + VadManager::chunkSize;
constexpr std::int64_t kStateWidth = VadState::stateWidth;

static_assert(platform::contract::sileroVad::model == ModelNames::VAD::sileroVadFile,
              "the converter writes the model the catalogue names");

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The output of exactly a candidate's name; else the first output (in the provider's name
// order) whose lower-cased name contains a lower-cased candidate. Outputs without an array
// are passed over.
std::optional<platform::MultiArray> featureValue(const platform::FeatureProvider& output,
                                                 const std::vector<std::string_view>& candidates) {
  // All candidates get an exact lookup before any loose match is tried, so an output whose name
  // merely contains the wanted text cannot win over one that equals it.
  for (const std::string_view candidate : candidates)
    if (std::optional<platform::MultiArray> exact = output.featureValue(std::string(candidate))) return exact;
  const std::set<std::string> names = output.featureNames();
  for (const std::string_view candidate : candidates) {
    const std::string wanted = lowercase(std::string(candidate));
    for (const std::string& name : names) {
      if (lowercase(name).find(wanted) == std::string::npos) continue;
      if (std::optional<platform::MultiArray> value = output.featureValue(name)) return value;
      break;
    }
  }
  return std::nullopt;
}

// The first `count` values of an output, as floats. A model answering fewer values than its
// contract holds is refused rather than read past its end.
std::vector<float> firstValues(const platform::MultiArray& array, std::int64_t count, const char* what) {
  if (array.count() < count)
    throw VadError::modelProcessingFailed(std::string(what) + " holds " + std::to_string(array.count()) +
                                          " values, expected " + std::to_string(count));
  // Contiguous float32 output is copied in one go; other element types and layouts are read
  // through value(), one element at a time.
  if (array.dataType() == platform::MultiArrayDataType::float32 && array.isContiguous())
    return {array.data<float>(), array.data<float>() + count};
  std::vector<float> values(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
  return values;
}

// The chunk as exactly 4096 samples: cut, or extended with its last sample (zeros when empty).
std::vector<float> normalizedChunk(std::span<const float> chunk) {
  // A chunk of 1000 samples gains 3096 copies of its last one. The empty case is tested first
  // because back() on an empty vector is undefined.
  std::vector<float> samples(chunk.begin(), chunk.begin() + std::min(chunk.size(), VadManager::chunkSize));
  samples.resize(VadManager::chunkSize, chunk.empty() ? 0.0f : samples.back());
  return samples;
}

// Writes from `offset` on, stopping at `limit`, at the end of `values` or at the end of the array,
// whichever comes first. Elements past the copied ones keep their old content, so runModel clears
// the arrays beforehand. An array that is not float32 is left untouched.
void copyInto(platform::MultiArray& array, std::span<const float> values, std::int64_t offset,
              std::int64_t limit) {
  if (array.dataType() != platform::MultiArrayDataType::float32) return;
  // For a full chunk this is min(4096, 4096, 4160 - 64) = 4096. The outer max turns an offset
  // beyond the array's end into a count of zero instead of a negative one.
  const std::int64_t count = std::max<std::int64_t>(
      0, std::min({static_cast<std::int64_t>(values.size()), limit, array.count() - offset}));
  if (array.isContiguous()) {
    std::copy(values.begin(), values.begin() + count, array.data<float>() + offset);
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) array.setValue(offset + i, values[i]);
}

// Sample 20000 lies at 1.25 s; with one decimal that scales to 12.5, rounds away from zero to 13
// and comes back as 1.3. The cast to double keeps the fraction in the division.
double roundedSeconds(std::int64_t sampleIndex, int timeResolution) {
  const double scale = std::pow(10.0, timeResolution);
  return std::round(static_cast<double>(sampleIndex) / VadManager::sampleRate * scale) / scale;
}

}  // namespace

VadManager::VadManager(VadConfig config, const ProgressHandler& progressHandler)
    : config_(std::move(config)), audioConverter_(std::nullopt, false) {
  const Clock::time_point start = Clock::now();
  // Runs without operation_, as no other thread can have the object during construction. A load
  // error leaves the constructor, so no manager without a model results from this path.
  loadUnifiedModel(std::nullopt, progressHandler);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", secondsSince(start));
  logger_.info(std::string("VAD system initialized in ") + elapsed + "s");
}

VadManager::VadManager(VadConfig config, const std::filesystem::path& baseDirectory,
                       const ProgressHandler& progressHandler)
    : config_(std::move(config)), audioConverter_(std::nullopt, false) {
  const Clock::time_point start = Clock::now();
  loadUnifiedModel(baseDirectory, progressHandler);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", secondsSince(start));
  logger_.info(std::string("VAD system initialized in ") + elapsed + "s");
}

VadManager::VadManager(VadConfig config, std::shared_ptr<platform::Model> model)
    : config_(std::move(config)), audioConverter_(std::nullopt, false), vadModel_(std::move(model)) {
  if (vadModel_) logger_.info("VAD initialized with provided model");
}

void VadManager::loadUnifiedModel(const std::optional<std::filesystem::path>& baseDirectory,
                                  const ProgressHandler& progressHandler) {
  const std::filesystem::path base =
      baseDirectory ? *baseDirectory : platform::paths::applicationSupport() / "Rivulet";
  const std::string name(ModelNames::VAD::sileroVadFile);
  std::map<std::string, std::shared_ptr<platform::Model>> models =
      ModelHub::loadModels(Repo::vad, {name}, base / "Models", config_.computeUnits, std::nullopt,
                           DownloadConfig::defaults(), progressHandler);
  const auto found = models.find(name);
  // A missing entry and a null model are the same failure here; vadModel_ is assigned after this
  // check.
  if (found == models.end() || !found->second) {
    logger_.error("Failed to load VAD model from downloaded models");
    throw VadError::modelLoadingFailed();
  }
  vadModel_ = found->second;
  logger_.info("VAD model loaded successfully");
}

bool VadManager::isAvailable() const {
  // The lock is the one inference holds, so this call waits for a running batch to end.
  platform::MutexLock lock(operation_);
  return vadModel_ != nullptr;
}

std::vector<VadResult> VadManager::process(const std::filesystem::path& file) {
  // Reading and resampling finish before processAudioSamples takes the lock, so a slow file does
  // not hold up other operations until its inference starts.
  const std::vector<float> samples = audioConverter_.resampleAudioFile(file);
  return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::process(const platform::PcmBuffer& buffer) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::process(std::span<const float> samples) {
  return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::processAudioSamples(std::span<const float> samples) {
  // Locking here and not in the Locked version lets segmentSpeech keep one lock over both
  // inference and segmentation.
  platform::MutexLock lock(operation_);
  return processAudioSamplesLocked(samples);
}

std::vector<VadResult> VadManager::processAudioSamplesLocked(std::span<const float> samples) {
  std::vector<VadResult> results;
  // Rounds up to count a partial last chunk: 10000 samples give (10000 + 4095) / 4096 = 3 results,
  // the third made from 1808 samples.
  results.reserve((samples.size() + chunkSize - 1) / chunkSize);
  VadState state = VadState::initial();
  for (std::size_t start = 0; start < samples.size(); start += chunkSize) {
    results.push_back(
        processChunkLocked(samples.subspan(start, std::min(chunkSize, samples.size() - start)), state));
    // Copied, not moved, because the returned result keeps its own outputState.
    state = results.back().outputState;
  }
  return results;
}

VadResult VadManager::processChunk(std::span<const float> chunk, const std::optional<VadState>& inputState) {
  platform::MutexLock lock(operation_);
  return processChunkLocked(chunk, inputState);
}

// The common path for one chunk. The caller's state is read and left unchanged; the successor is
// built from the model's new hidden and cell values plus the tail of this chunk. The clock starts
// with the lock already held, so processingTime covers padding and inference but no waiting.
VadResult VadManager::processChunkLocked(std::span<const float> chunk,
                                         const std::optional<VadState>& inputState) {
  if (!vadModel_) throw VadError::notInitialized();
  const Clock::time_point start = Clock::now();
  const VadState state = inputState ? *inputState : VadState::initial();
  const std::vector<float> samples = normalizedChunk(chunk);
  Inference inference = processUnifiedModel(samples, state);
  VadResult result;
  result.probability = inference.probability;
  result.isVoiceActive = inference.probability >= config_.defaultThreshold;
  result.outputState.hiddenState = std::move(inference.hidden);
  result.outputState.cellState = std::move(inference.cell);
  // Taken from the padded chunk, so it has its full 64 values whatever the input length. A chunk
  // of 4050 samples gives 18 real samples followed by 46 copies of the last one.
  result.outputState.context.assign(samples.end() - VadState::contextLength, samples.end());
  result.processingTime = secondsSince(start);
  return result;
}

// Turns any std::exception from the prediction or the output checks into modelProcessingFailed
// with its text as payload, so callers handle one kind of error whatever failed beneath.
VadManager::Inference VadManager::processUnifiedModel(std::span<const float> chunk, const VadState& state) {
  try {
    return runModel(chunk, state);
  } catch (const std::exception& failure) {
    logger_.error(std::string("Model processing failed: ") + failure.what());
    throw VadError::modelProcessingFailed(failure.what());
  }
}

// Fills the three input arrays, runs the prediction and copies the outputs into vectors that the
// result owns. The arrays come from the pool under fixed names, so two runs at once would
// overwrite each other's input; operation_ prevents that.
VadManager::Inference VadManager::runModel(std::span<const float> chunk, const VadState& state) {
  const auto f32 = platform::MultiArrayDataType::float32;
  platform::MultiArray audio =
      memoryOptimizer_.getPooledBuffer("vad_audio_input", {1, kAudioInputLength}, f32);
  platform::MultiArray hidden = memoryOptimizer_.getPooledBuffer("vad_hidden_state", {1, kStateWidth}, f32);
  platform::MultiArray cell = memoryOptimizer_.getPooledBuffer("vad_cell_state", {1, kStateWidth}, f32);
  // The pool hands back the same arrays every call: clear what the last chunk left.
  audio.fill(0.0);
  hidden.fill(0.0);
  cell.fill(0.0);
  // The chunk starts at index 64 even when the context is shorter: 10 context values fill 0 to 9,
  // and 10 to 63 stay zero. Short hidden or cell vectors are likewise followed by zeros, and
  // longer ones are cut.
  copyInto(audio, state.context, 0, VadState::contextLength);
  copyInto(audio, chunk, VadState::contextLength, chunkSize);
  copyInto(hidden, state.hiddenState, 0, kStateWidth);
  copyInto(cell, state.cellState, 0, kStateWidth);

  const platform::DictionaryFeatureProvider input(
      platform::FeatureDictionary{{std::string(features::audio), audio},
                                  {std::string(features::hidden), hidden},
                                  {std::string(features::cell), cell}});
  const platform::DictionaryFeatureProvider output = vadModel_->prediction(input);

  struct Wanted {
    std::string_view name;
    const char* logged;
    const char* payload;
  };
  // Stops at the first missing output, with separate texts for the log and for the error. The
  // calls below run in order, so a missing probability is reported before a missing state.
  auto require = [&](const Wanted& wanted) {
    std::optional<platform::MultiArray> value = featureValue(output, {wanted.name});
    if (!value) {
      logger_.error(wanted.logged);
      throw VadError::modelProcessingFailed(wanted.payload);
    }
    return *value;
  };
  const platform::MultiArray probability =
      require({features::probability, "No vad output found", "No VAD output"});
  const platform::MultiArray newHidden =
      require({features::newHidden, "No new hidden state output found", "No new hidden state output"});
  const platform::MultiArray newCell =
      require({features::newCell, "No new cell state output found", "No new cell state output"});
  // Index 0 exists because firstValues throws when the output holds fewer values than asked for.
  return {firstValues(probability, 1, "The VAD output")[0],
          firstValues(newHidden, kStateWidth, "The new hidden state"),
          firstValues(newCell, kStateWidth, "The new cell state")};
}

// Two thresholds keep the stream from flickering: speech starts at `positive`, and silence starts
// counting below `negative`. A probability between them changes neither the triggered flag nor a
// pending silence. The configuration is checked first, so an invalid one costs no model call.
VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                                  const VadSegmentationConfig& config, bool returnSeconds,
                                                  int timeResolution) {
  config.validate();
  platform::MutexLock lock(operation_);
  const VadResult chunkResult = processChunkLocked(chunk, state.modelState);
  const float p = chunkResult.probability;
  const float positive = config.positiveThreshold(config_.defaultThreshold);
  const float negative = config.effectiveNegativeThreshold(config_.defaultThreshold);
  const VadSegmentationConfig::Samples samples = config.samples();
  // Positions advance by the caller's sample count, not by the 4096 the model is given, so the
  // filling of a short chunk does not shift later events.
  const auto n = static_cast<std::int64_t>(chunk.size());
  const std::int64_t end = state.processedSamples + n;

  // Works on a copy of the caller's state, made after the model call has succeeded; the caller has
  // to pass the returned state with the next chunk.
  VadStreamResult result{state, std::nullopt, p};
  VadStreamState& next = result.state;
  next.modelState = chunkResult.outputState;
  next.processedSamples = end;
  if (p >= positive) {
    if (!next.triggered) {
      // `state` still holds the position before this chunk, which is the chunk's start. With a
      // padding of 1600 samples, speech in the very first chunk would start at -1600 and is held
      // at 0.
      result.event =
          VadStreamEvent{VadStreamEvent::Kind::speechStart,
                         std::max<std::int64_t>(state.processedSamples - samples.padding, 0), std::nullopt};
      next.triggered = true;
    }
    // One chunk back at the speech threshold cancels the pending silence, so the next quiet chunk
    // starts counting afresh.
    next.tempEndSample.reset();
  } else if (p < negative && next.triggered) {
    // Remembers the end of the first silent chunk, so that chunk itself adds nothing to the
    // measured silence. With 4096-sample chunks and a minimum of 12000, the differences run 0,
    // 4096, 8192, 12288, and the fourth silent chunk ends the speech. A minimum of 0 ends it at
    // once.
    if (!next.tempEndSample) next.tempEndSample = end;
    if (end - *next.tempEndSample >= samples.minSilence) {
      // Taking off n moves from the end of the first silent chunk to its start when chunks are
      // equally long: an end of 45056 with 1600 padding gives 45056 + 1600 - 4096 = 42560.
      result.event =
          VadStreamEvent{VadStreamEvent::Kind::speechEnd,
                         std::max<std::int64_t>(*next.tempEndSample + samples.padding - n, 0), std::nullopt};
      next.triggered = false;
      next.tempEndSample.reset();
    }
  }
  if (result.event && returnSeconds)
    result.event->time = roundedSeconds(result.event->sampleIndex, timeResolution);
  return result;
}

std::vector<VadSegment> VadManager::segmentSpeech(std::span<const float> samples,
                                                  const VadSegmentationConfig& config) {
  // Checked before inference, so an invalid configuration fails without running the model over the
  // recording.
  config.validate();
  platform::MutexLock lock(operation_);
  return segmentLocked(processAudioSamplesLocked(samples), static_cast<std::int64_t>(samples.size()), config);
}

// Keeps a single VadState and hands each probability straight to the detector, where the batch
// path would store a result per chunk. The file is opened before the lock is taken, but its blocks
// are read while the lock is held.
std::vector<VadSegment> VadManager::segmentSpeechInFile(const std::filesystem::path& file,
                                                        const VadSegmentationConfig& config) {
  config.validate();
  AudioFileResampler audio(file, sampleRate);
  platform::MutexLock lock(operation_);
  detail::SpeechRangeDetector detector(config.positiveThreshold(config_.defaultThreshold),
                                       config.effectiveNegativeThreshold(config_.defaultThreshold), config);
  VadState state = VadState::initial();
  std::vector<float> chunk;
  chunk.reserve(chunkSize);
  const auto feedChunk = [&]() QUEDRA_REQUIRES(operation_) {
    VadResult result = processChunkLocked(chunk, state);
    detector.add(result.probability);
    state = std::move(result.outputState);
    // clear() keeps the capacity reserved above, so the buffer is reused for the whole file.
    chunk.clear();
  };
  std::int64_t totalSamples = 0;
  for (std::span<const float> block = audio.next(); !block.empty(); block = audio.next()) {
    totalSamples += static_cast<std::int64_t>(block.size());
    while (!block.empty()) {
      // Blocks need not line up with chunks. With 4000 samples waiting, a block of 1000 gives 96
      // to complete the chunk, and the other 904 begin the next one.
      const std::size_t taken = std::min(chunkSize - chunk.size(), block.size());
      chunk.insert(chunk.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(taken));
      block = block.subspan(taken);
      if (chunk.size() == chunkSize) feedChunk();
    }
  }
  if (!chunk.empty()) feedChunk();  // the last chunk may be shorter, as in processAudioSamples
  return segmentsOf(detector.finish(totalSamples), totalSamples);
}

// Takes no lock, as it reads just its arguments and the constant config_, and so does not wait for
// running inference.
std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<VadResult>& results,
                                                  std::int64_t totalSamples,
                                                  const VadSegmentationConfig& config) {
  config.validate();
  return segmentLocked(results, totalSamples, config);
}

std::vector<VadSegment> VadManager::segmentLocked(const std::vector<VadResult>& results,
                                                  std::int64_t totalSamples,
                                                  const VadSegmentationConfig& config) const {
  if (results.empty() || totalSamples < 1) return {};
  std::vector<float> probabilities;
  probabilities.reserve(results.size());
  // The segmenter applies its own thresholds to the raw probabilities; the isVoiceActive flags in
  // the results play no part.
  for (const VadResult& result : results) probabilities.push_back(result.probability);
  const float positive = config.positiveThreshold(config_.defaultThreshold);
  const float negative = config.effectiveNegativeThreshold(config_.defaultThreshold);
  return segmentsOf(detail::detectSpeechSampleRanges(probabilities, totalSamples, positive, negative, config),
                    totalSamples);
}

std::vector<VadSegment> VadManager::segmentsOf(const std::vector<detail::SpeechRange>& ranges,
                                               std::int64_t totalSamples) const {
  std::vector<VadSegment> segments;
  for (const detail::SpeechRange& range : ranges) {
    // The start is clamped first, so that the end's lower bound cannot exceed totalSamples, as
    // std::clamp requires. A range of -1600 to 50000 in a recording of 48000 samples becomes 0.0
    // to 3.0 s.
    const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, totalSamples);
    const std::int64_t end = std::clamp<std::int64_t>(range.end, start, totalSamples);
    segments.push_back({static_cast<double>(start) / sampleRate, static_cast<double>(end) / sampleRate});
  }
  return segments;
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(std::span<const float> samples,
                                                               const VadSegmentationConfig& config) {
  const auto count = static_cast<std::int64_t>(samples.size());
  std::vector<std::vector<float>> pieces;
  // segmentSpeech takes and releases the lock itself; the cutting that follows works on the
  // caller's samples alone.
  for (const VadSegment& segment : segmentSpeech(samples, config)) {
    // Segments come back in seconds, so the indices are computed again and clamped to keep both
    // iterators inside `samples`. Each piece is a copy that outlives the input.
    const std::int64_t start = std::clamp<std::int64_t>(segment.startSample(sampleRate), 0, count);
    const std::int64_t end = std::clamp<std::int64_t>(segment.endSample(sampleRate), start, count);
    pieces.emplace_back(samples.begin() + start, samples.begin() + end);
  }
  return pieces;
}

}  // namespace rivulet
